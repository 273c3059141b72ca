/*
 * Checks number parsing over a table of texts, and a whole command line whose later options
 * override earlier ones. Both tests call the parser directly and open no file.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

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
    // Names the failing text, as the cases share one expectation.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ParseNumber(c.text));
  }
}

TEST(OptionsTest, LaterOptionsReplaceEarlierOnes) {
  const char* args[] = {"qb", "in", "out", "/zrt", "700", "/truncate", "1", "9",
                        "/nochunk", "/truncate", "2", "-1", "/convert", "560", "700",
                        "/KeepFirst", "/fixdro"};
  Options options;
  // The count must match the array: 17 entries, program name included.
  ASSERT_EQ(kGoOn, ParseOptions(17, const_cast<char**>(args), options));
  EXPECT_EQ(FormatPlain, options.format);
  // "/nochunk" replaces the format but leaves the rate that "/zrt" stored.
  EXPECT_EQ(700, options.zrtRate);
  EXPECT_EQ(2u, options.startSample);
  // The -1 is converted to unsigned, so it passes as a stop after 2.
  EXPECT_EQ(0xFFFFFFFFu, options.stopSample);
  EXPECT_EQ(560, options.fromRate);
  EXPECT_EQ(700, options.toRate);
  EXPECT_TRUE(options.truncate && options.convert && options.fixDro);
  EXPECT_EQ(RemovalSet().set(kRemoveFirstVoice), options.kept);
}
