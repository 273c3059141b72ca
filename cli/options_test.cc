/*
 * Checks how command line text becomes numbers and settings, by calling ParseNumber and
 * ParseOptions directly. Each ParseOptions case passes a literal argument list, with options read
 * from index 3 on, and a fresh Options, so no case sees another's settings. Parsing opens no file,
 * so the paths need not exist.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

// The limit is applied after each digit, so twenty nines stay at 2147483647 without overflowing
// the 64-bit accumulator.
TEST(OptionsTest, ParseNumberSkipsBlanksTakesASignAndClamps) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"560", 560},           {"  \t+700", 700},      {"-1", -1},
      {"12abc", 12},          {"abc", 0},             {"", 0},
      {"-", 0},               {"2147483647", 2147483647},
      {"2147483648", 2147483647},                     {"99999999999999999999", 2147483647},
      {"-2147483648", INT32_MIN},                     {"-99999999999", INT32_MIN},
      {"1 2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ParseNumber(c.text));
  }
}

TEST(OptionsTest, LaterOptionsReplaceEarlierOnes) {
  const char* args[] = {"qb", "in", "out", "/zrt", "700", "/truncate", "1", "9",
                        "/nochunk", "/truncate", "2", "-1", "/convert", "560", "700",
                        "/KeepFirst", "/fixdro"};
  Options options;
  ASSERT_EQ(kGoOn, ParseOptions(17, const_cast<char**>(args), options));
  EXPECT_EQ(FormatPlain, options.format);
  // "/nochunk" replaces only the format; the rate that "/zrt" stored stays.
  EXPECT_EQ(700, options.zrtRate);
  EXPECT_EQ(2u, options.startSample);
  // The -1 becomes 4294967295 before the order check, so a range from 2 to -1 is accepted.
  EXPECT_EQ(0xFFFFFFFFu, options.stopSample);
  EXPECT_EQ(560, options.fromRate);
  EXPECT_EQ(700, options.toRate);
  EXPECT_TRUE(options.truncate && options.convert && options.fixDro);
  EXPECT_EQ(RemovalSet().set(kRemoveFirstVoice), options.kept);
}

// A whole number or c<chunk> picks by number; any other text is a name,
// which picks only a song named so: a slip never picks another number.
TEST(OptionsTest, SongTakesANumberAChunkANameOrAll) {
  const struct {
    const char* text;
    SongPick::Kind kind;  // kNone: refused
    uint32_t number;
  } cases[] = {
      {"0", SongPick::kSong, 0},       {"26", SongPick::kSong, 26},
      {"c264", SongPick::kChunk, 264}, {"C7", SongPick::kChunk, 7},
      {"ALL", SongPick::kAll, 0},      {"all", SongPick::kAll, 0},
      {"", SongPick::kNone, 0},        {"c", SongPick::kName, 0},
      {"-1", SongPick::kName, 0},      {" 3", SongPick::kName, 0},
      {"3x", SongPick::kName, 0},      {"4294967296", SongPick::kName, 0},
      {"GetThem", SongPick::kName, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* args[] = {"qb", "in", "out", "/song", c.text};
    Options options;
    int status = ParseOptions(5, const_cast<char**>(args), options);
    EXPECT_EQ(c.kind == SongPick::kNone ? 1 : kGoOn, status);
    if (c.kind == SongPick::kNone) continue;
    EXPECT_EQ(c.kind, options.song.kind);
    // 4294967296 is one past the 32-bit limit and "c" has no digits after it: both become names,
    // with number 0.
    EXPECT_EQ(c.number, options.song.number);
    EXPECT_EQ(c.kind == SongPick::kName ? c.text : "", options.song.name);
  }
}

TEST(OptionsTest, ListStandsInPlaceOfTheOutput) {
  const char* args[] = {"qb", "AUDIOT.WL1", "/LIST", "/keepall"};
  Options options;
  // Success depends on outPath being cleared, since CheckCombination refuses a listing that still
  // has an output.
  ASSERT_EQ(kGoOn, ParseOptions(4, const_cast<char**>(args), options));
  EXPECT_TRUE(options.list && options.kept.all());
  EXPECT_EQ(nullptr, options.outPath);
}
