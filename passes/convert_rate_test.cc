/*
 * Checks ConvertRate by comparing dumps of whole songs and, at the extreme rates, only their tick
 * totals. A table of short songs pins the rounding of each delay, the carry and the split into
 * fillers. The two tests after it cover a round trip and the song's own rate field.
 */
#include "passes/convert_rate.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_util.h"

namespace {

struct ConvertCase {
  const char* name;
  std::vector<Command> in;
  uint16_t from, to;
  std::vector<Command> want;
};

// Commands with registers 0x20, 0x21, ... and the given delays.
std::vector<Command> WithDelays(std::vector<uint16_t> delays) {
  std::vector<Command> commands;
  for (uint16_t d : delays)
    commands.push_back(Command{static_cast<uint8_t>(0x20 + commands.size()), 0x11, d});
  return commands;
}

}  // namespace

TEST(ConvertRateTest, CarriesTheRoundingFromDelayToDelay) {
  const Command filler = MakeFiller(0);
  // From 700 to 560 a tick is worth 0.8: waits of 1 bring the pending sum to 0.8, 1.6, 1.4 and
  // 1.2, which hand out 0, 1, 1 and 1. In the row on double precision, exact arithmetic would give
  // the fifth wait 3 ticks, but the binary sum falls just short of 3, so 2 is expected.
  const ConvertCase cases[] = {
      {"empty song", {}, 700, 560, {}},
      {"first tick lost to rounding", WithDelays({1, 1, 1, 1}), 700, 560,
       WithDelays({0, 1, 1, 1})},
      {"faster rate", WithDelays({3, 3, 3}), 560, 700, WithDelays({3, 4, 4})},
      {"sum kept in double precision", WithDelays({3, 3, 3, 3, 3}), 700, 560,
       WithDelays({2, 2, 3, 2, 2})},
      {"same rate", WithDelays({0, 7, 65535, 1}), 560, 560, WithDelays({0, 7, 65535, 1})},
      {"zero delays stay zero", WithDelays({1, 0}), 560, 700, WithDelays({1, 0})},
      {"largest delay that fits", WithDelays({32767, 1}), 1, 2, WithDelays({65534, 2})},
      {"overflow split into a filler",
       {{0x20, 0x11, 40000}, {0x40, 0x22, 3}}, 100, 200,
       {{0x20, 0x11, 65535}, {filler.reg, filler.value, 14465}, {0x40, 0x22, 6}}},
      {"overflow of exactly one tick",
       {{0x20, 0x11, 32768}}, 1, 2, {{0x20, 0x11, 65535}, {filler.reg, filler.value, 1}}},
      {"overflow split into several fillers, carry kept",
       {{0x20, 0x11, 1}, {0x40, 0x22, 65535}, {0x60, 0x33, 1}, {0x80, 0x44, 1}}, 2, 7,
       {{0x20, 0x11, 3},
        {0x40, 0x22, 65535},
        {filler.reg, filler.value, 65535},
        {filler.reg, filler.value, 65535},
        {filler.reg, filler.value, 32768},
        {0x60, 0x33, 3},
        {0x80, 0x44, 4}}},
      {"rates of 0 change nothing", WithDelays({3, 3}), 0, 560, WithDelays({3, 3})},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song got = Applied(MakeSong(c.in), [&](Song& s) { ConvertRate(s, c.from, c.to); });
    EXPECT_EQ(DumpSong(MakeSong(c.want)), DumpSong(got));
  }
}

TEST(ConvertRateTest, NoTickIsLostAcrossTheWholeRateRange) {
  Song song = MakeSong(WithDelays({65535, 0, 1, 65535, 12345}));
  Song fast = Applied(song, [](Song& s) { ConvertRate(s, 1, 65535); });
  EXPECT_EQ(SampleCount(song) * 65535, SampleCount(fast));
  // On the way up each wait became a run of 65535s or stayed 0, and on the way down each of these
  // scales to exactly 1 or 0, so nothing is rounded. The fillers stay in the song, which is why
  // only the totals are compared.
  Song slow = Applied(fast, [](Song& s) { ConvertRate(s, 65535, 1); });
  EXPECT_EQ(SampleCount(song), SampleCount(slow));
}

// Which rate a ZRT output gets is the pipeline's choice (see the end-to-end
// tests of /convert on ZRT files); the pass leaves it alone.
TEST(ConvertRateTest, ChangesDelaysOnly) {
  Song song = MakeSong(WithDelays({4}));
  song.rate = 700;
  // 4 x 0.8 is 3.2, handed out as 3.
  ConvertRate(song, 700, 560);
  EXPECT_EQ(700, song.rate);
  EXPECT_EQ("reg=20 val=11 delay=3\n", DumpSong(song));
}
