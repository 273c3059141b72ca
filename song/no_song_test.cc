/*
 * Runs JudgeSong over a table of small inputs, some right at a limit, and compares the sign alone,
 * not the counts.
 */
#include "song/no_song.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST(NoSongTest, TellsTextAndWritesToAbsentRegistersFromSongs) {
  std::vector<uint8_t> random(4096);
  uint32_t x = 12345;
  // The top byte is taken because the low bits of such a generator repeat after short periods; the
  // fixed seed gives the same bytes on every run.
  for (uint8_t& b : random) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  // One absent write in four gives 1 * 4 > 4, which is false; two give 8 > 4. Three letters hold
  // no whole Command, so they stay kNone.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    NoSongSign sign;
  } cases[] = {
      {"a song", CommandBytes({{0, 0, 0}, {0x20, 0x21, 0}, {0xB0, 0x31, 5}}),
       NoSongSign::kNone},
      {"long waits through register 0x00 are a song's",
       CommandBytes({{0, 0, 65535}, {0, 0, 65535}, {0xB0, 0x31, 5}}),
       NoSongSign::kNone},
      {"text", Text("# Quillbarrow\n\nIt shrinks and edits IMF songs.\n"),
       NoSongSign::kText},
      {"random bytes", random, NoSongSign::kAbsentRegisters},
      {"one write in four to an absent register is still a song",
       CommandBytes({{0x06, 0, 0}, {0x20, 1, 0}, {0x40, 1, 0}, {0x60, 1, 1}}),
       NoSongSign::kNone},
      {"two in four are not",
       CommandBytes({{0x06, 0, 0}, {0x07, 1, 0}, {0x40, 1, 0}, {0x60, 1, 1}}),
       NoSongSign::kAbsentRegisters},
      {"less than a Command", {'a', 'b', 'c'}, NoSongSign::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sign, JudgeSong(c.bytes.data(), c.bytes.size()).sign);
  }
}
