/*
 * Checks FixDro against an initial state built here by separate code. InitialState gives the
 * expected snapshot with a row's opening writes put in, and Then appends the Commands that should
 * follow it. Results are compared as dumps and by total ticks, and a second test looks at the
 * front of the output.
 */
#include "passes/fix_dro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/test_util.h"

namespace {

struct FixDroCase {
  const char* name;
  std::vector<Command> in;
  std::vector<Command> want;
};

// The chip's registers, written out from its layout rather than copied from
// the pass: 0x01 and 0x08, five operator groups of 18 operators at offsets
// 0x00-0x05, 0x08-0x0D and 0x10-0x15, three groups of 9 channel registers,
// and 0xBD; each with value 0 unless `set` gives one.
std::vector<Command> InitialState(std::vector<Command> set = {}) {
  // 3 single registers, 5 x 18 operator registers and 3 x 9 channel registers make 120.
  std::vector<int> regs = {0x01, 0x08, 0xBD};
  for (int group : {0x20, 0x40, 0x60, 0x80, 0xE0})
    for (int run : {0x00, 0x08, 0x10})
      for (int op = 0; op < 6; ++op) regs.push_back(group + run + op);
  for (int group : {0xA0, 0xB0, 0xC0})
    for (int channel = 0; channel < 9; ++channel) regs.push_back(group + channel);
  for (const Command& c : set) regs.push_back(c.reg);
  std::sort(regs.begin(), regs.end());
  // std::unique drops only equal neighbours, hence the sort before it. A register of `set` that is
  // among the 120 adds no Command, while 0x04 makes 121.
  regs.erase(std::unique(regs.begin(), regs.end()), regs.end());
  std::vector<Command> state;
  for (int reg : regs) {
    // The delay is 0 whatever `set` says, and the last entry for a register wins.
    Command c{static_cast<uint8_t>(reg), 0, 0};
    for (const Command& s : set)
      if (s.reg == c.reg) c.value = s.value;
    state.push_back(c);
  }
  return state;
}

std::vector<Command> Then(std::vector<Command> front, const std::vector<Command>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

}  // namespace

TEST(FixDroTest, OpeningWritesBecomeTheCompleteInitialState) {
  ASSERT_EQ(120u, InitialState().size());
  const std::vector<Command> rest = {{0x40, 0x3F, 0}, {0xB0, 0x20, 4}, {0x20, 0x07, 0}};
  // The first Command that waits is not absorbed: where {0x20, 0x01, 2} ends the opening, the
  // snapshot still has 0x20 at 0 and the write of 0x01 follows it. The zero-delay writes in `rest`
  // come after a wait, so they stay as they are.
  const FixDroCase cases[] = {
      {"empty song", {}, InitialState()},
      {"nothing to absorb", Then({{0xA0, 0x44, 3}}, rest),
       Then(InitialState(), Then({{0xA0, 0x44, 3}}, rest))},
      {"opening sets a default and a timer register",
       Then({{0xB0, 0x31, 0}, {0x04, 0x60, 0}, {0x20, 0x01, 2}}, rest),
       Then(InitialState({{0xB0, 0x31, 0}, {0x04, 0x60, 0}}), Then({{0x20, 0x01, 2}}, rest))},
      {"register written twice keeps the later value",
       Then({{0x20, 0x01, 0}, {0x20, 0x02, 0}, {0x40, 0x10, 5}}, rest),
       Then(InitialState({{0x20, 0x02, 0}}), Then({{0x40, 0x10, 5}}, rest))},
      {"zero-delay Commands only", {{0x00, 0x00, 0}, {0xC3, 0x0E, 0}, {0xF5, 0x02, 0}},
       InitialState({{0x00, 0x00, 0}, {0xC3, 0x0E, 0}, {0xF5, 0x02, 0}})},
  };
  for (const FixDroCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song got = Applied(MakeSong(c.in), FixDro);
    EXPECT_EQ(DumpSong(MakeSong(c.want)), DumpSong(got));
    EXPECT_EQ(SampleCount(MakeSong(c.in)), SampleCount(got));
  }
}

TEST(FixDroTest, TimerRegisterSitsBetweenTheGlobalRegisters) {
  Song got = Applied(MakeSong({{0x04, 0x60, 0}, {0xB0, 0x31, 1}}), FixDro);
  // 120 default registers, 0x04, and the Command that waits.
  ASSERT_EQ((121u + 1) * kCommandSize, got.size());
  Song head;
  head.bytes.assign(got.bytes.begin(), got.bytes.begin() + 3 * kCommandSize);
  EXPECT_EQ(DumpSong(MakeSong({{0x01, 0x00, 0}, {0x04, 0x60, 0}, {0x08, 0x00, 0}})),
            DumpSong(head));
}
