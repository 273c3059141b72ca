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

TEST(PrintablePathTest, TheProgramIsNamedAsItWasCalled) {
  const struct {
    const char* argv0;
    const char* name;
  } cases[] = {
      {"build/quillbarrow", "quillbarrow"},
      {"/usr/bin/qb", "qb"},
      // Windows: either slash, and without the ".exe" it is found by.
      {"C:\\games\\Quillbarrow.EXE", "Quillbarrow"},
      {"tools/quillbarrow.exe", "quillbarrow"},
      {".exe", ".exe"},  // nothing would be left
      {"trail/", "qb"},  // no name: the one before stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv0);
    if (c.argv0[std::string(c.argv0).size() - 1] == '/') SetProgramName("qb");
    SetProgramName(c.argv0);
    EXPECT_EQ(c.name, ProgramName());
  }
  SetProgramName("quillbarrow");
}
