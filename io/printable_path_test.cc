#include "io/printable_path.h"

#include <gtest/gtest.h>

#include <string>

TEST(PrintablePathTest, EscapesControlCharactersOnly) {
  const struct {
    const char* path;
    const char* printed;
  } cases[] = {
      {"plain/song.imf", "plain/song.imf"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"\x01\x1b[31m\x1f", "\\x01\\x1b[31m\\x1f"},
      {"del\x7f", "del\\x7f"},
      // Every other byte as it is: the blank, a backslash, UTF-8 and the
      // bytes above 0x7F.
      {" \\ \xc3\xa9 \x80\xff", " \\ \xc3\xa9 \x80\xff"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(c.printed, PrintablePath(c.path));
  }
}
