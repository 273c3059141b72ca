/*
 * Checks Truncate in two ways: a table of exact results for chosen ranges, and random songs judged
 * by what they do instead of by their exact Commands. For the random songs StateAt replays the
 * Commands up to a tick, and the register values of the original and of the cut song are compared
 * tick by tick.
 */
#include "passes/truncate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "tests/test_util.h"

namespace {

struct TruncateCase {
  const char* name;
  std::vector<Command> in;
  uint32_t start, stop;
  // The exact Commands expected, including the snapshot at the opening and the zero-delay repeat
  // at the end.
  std::vector<Command> want;
};

// Register values in force at `tick`: every Command due at or before it has
// been written.
std::map<uint8_t, uint8_t> StateAt(const Song& song, uint64_t tick) {
  std::map<uint8_t, uint8_t> state;
  uint64_t time = 0;
  // The `<=` lets a whole run of zero-delay Commands at `tick` take effect. With waits 10 and 5,
  // the second Command counts from tick 10 on, but not at tick 9.
  for (size_t at = 0; at < song.size() && time <= tick; at += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + at);
    state[c.reg] = c.value;
    time += c.delay;
  }
  return state;
}

}  // namespace

TEST(TruncateTest, CutsToTheRangeAndOpensWithTheSkippedWrites) {
  // These Commands are due at ticks 0, 10 and 15, and the song ends at 20. Cutting 3 to 12 skips
  // the first write, whose wait still has 10 - 3 = 7 ticks to run; the second then lasts 12 - 10 =
  // 2 and is repeated with delay 0.
  const std::vector<Command> song = {{0x20, 0x01, 10}, {0x40, 0x02, 5}, {0x60, 0x03, 5}};
  const TruncateCase cases[] = {
      {"from the start", song, 0, 12, {{0x20, 0x01, 10}, {0x40, 0x02, 2}, {0x40, 0x02, 0}}},
      {"start inside the first wait", song, 3, 12,
       {{0x20, 0x01, 7}, {0x40, 0x02, 2}, {0x40, 0x02, 0}}},
      {"start where a Command is due", song, 10, 15,
       {{0x20, 0x01, 0}, {0x40, 0x02, 5}, {0x40, 0x02, 0}}},
      {"wait under way ends at the stop", song, 3, 10, {{0x20, 0x01, 7}}},
      {"stop inside the wait under way", song, 3, 8, {{0x20, 0x01, 5}}},
      {"start inside the last wait", song, 17, 19,
       {{0x20, 0x01, 0}, {0x40, 0x02, 0}, {0x60, 0x03, 2}}},
      {"grows by one Command", song, 0, 19,
       {{0x20, 0x01, 10}, {0x40, 0x02, 5}, {0x60, 0x03, 4}, {0x60, 0x03, 0}}},
      {"start inside a run of zero-delay writes",
       {{0x20, 0x01, 4}, {0x40, 0x02, 0}, {0x20, 0x05, 0}, {0x60, 0x03, 0}, {0x80, 0x04, 6},
        {0xA0, 0x05, 3}},
       4, 12, {{0x20, 0x01, 0}, {0x40, 0x02, 0}, {0x20, 0x05, 0}, {0x60, 0x03, 0},
               {0x80, 0x04, 6}, {0xA0, 0x05, 2}, {0xA0, 0x05, 0}}},
      {"later skipped value wins",
       {{0x20, 0x01, 0}, {0x20, 0x05, 0}, {0x40, 0x02, 10}, {0x60, 0x03, 5}},
       3, 12, {{0x20, 0x05, 0}, {0x40, 0x02, 7}, {0x60, 0x03, 2}, {0x60, 0x03, 0}}},
      {"stop on the song's last tick",
       {{0x20, 0x01, 10}, {0x40, 0x02, 5}, {0x60, 0x03, 1}}, 5, 15,
       {{0x20, 0x01, 5}, {0x40, 0x02, 5}, {0x40, 0x02, 0}}},
      {"Commands due at the stop are dropped, zero-delay ones never cut",
       {{0x20, 0x01, 2}, {0x40, 0x02, 0}, {0x60, 0x03, 3}, {0x80, 0x04, 0}, {0xA0, 0x05, 1}},
       0, 5, {{0x20, 0x01, 2}, {0x40, 0x02, 0}, {0x60, 0x03, 3}, {0x60, 0x03, 0}}},
      {"empty range changes nothing", song, 5, 5, song},
      {"reversed range changes nothing", song, 12, 3, song},
      // The driver refuses these; the pass must still stay inside the song.
      {"start past the end changes nothing", song, 25, 30, song},
      {"stop past the end keeps the rest", song, 12, 30,
       {{0x20, 0x01, 0}, {0x40, 0x02, 3}, {0x60, 0x03, 5}}},
  };
  for (const TruncateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song in = MakeSong(c.in);
    in.bytes.shrink_to_fit();  // growing must work without spare capacity
    Song got = Applied(in, [&](Song& s) { Truncate(s, c.start, c.stop); });
    EXPECT_EQ(DumpSong(MakeSong(c.want)), DumpSong(got));
  }
}

// On random songs, every tick of the kept part sounds like the same tick of
// the original, and the kept part lasts exactly stop - start ticks.
TEST(TruncateTest, KeptTicksMatchTheOriginalOnRandomSongs) {
  std::srand(7);
  // Few registers and only four values make rewrites of the same register frequent, so a snapshot
  // that kept an older value would be noticed.
  const uint8_t regs[] = {0x20, 0x40, 0xA0, 0xB0, 0xBD};
  for (int round = 0; round < 300; ++round) {
    std::vector<Command> commands(1 + std::rand() % 12);
    for (Command& c : commands)
      c = Command{regs[std::rand() % 5], static_cast<uint8_t>(std::rand() % 4),
                  static_cast<uint16_t>(std::rand() % 3 == 0 ? 0 : std::rand() % 6)};
    Song song = MakeSong(commands);
    uint64_t length = SampleCount(song);
    // Both draws below need a length of at least 2: with 1 the first would take a remainder by
    // zero, and with 0 the subtraction would wrap.
    if (length < 2) continue;
    uint32_t start = static_cast<uint32_t>(std::rand() % (length - 1));
    // `start` is at most length - 2, so the divisor is at least 1 and `stop` lies between start +
    // 1 and length - 1. With length 5 and start 3, stop can only be 4.
    uint32_t stop = start + 1 + static_cast<uint32_t>(std::rand() % (length - 1 - start));
    SCOPED_TRACE(DumpSong(song) + "start " + std::to_string(start) + " stop " +
                 std::to_string(stop));
    Song cut = Applied(song, [&](Song& s) { Truncate(s, start, stop); });
    ASSERT_EQ(stop - start, SampleCount(cut));
    // The maps must hold the same registers too, so a register the original has not yet written
    // must be missing from the cut song as well. The closing zero-delay repeat is due at stop -
    // start, just past the last tick compared.
    for (uint32_t t = 0; t < stop - start; ++t)
      ASSERT_EQ(StateAt(song, start + t), StateAt(cut, t)) << "tick " << t;
  }
}
