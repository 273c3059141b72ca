/*
 * Replays a song's Commands in order, summing their delays into a tick count, and turns them into
 * values that tests can compare. One walk keeps register states and drops writes that change
 * nothing; the other keeps single writes, even repeated ones. The comparison reports only the
 * first mismatch, as text.
 */
#include "tests/register_timeline.h"

#include <cstdio>

std::vector<TickState> RegisterTimeline(const Song& song,
                                      bool (*ignore)(uint8_t reg)) {
  std::vector<TickState> timeline;
  TickState now{0, {}};
  now.regs.fill(kNeverWritten);
  // A cycle may write a register and then put its value back: what counts is
  // the state at the end of the instant.
  std::array<int16_t, kRegisterCount> before = now.regs;
  const uint8_t* p = song.bytes.data();
  for (size_t i = 0; i < song.size(); i += kCommandSize) {
    Command c = ReadCommand(p + i);
    if (ignore == nullptr || !ignore(c.reg)) now.regs[c.reg] = c.value;
    bool last = i + kCommandSize == song.size();
    // A zero delay keeps the instant open; the last Command closes it regardless, or its writes
    // would be lost.
    if (c.delay == 0 && !last) continue;
    // Writing 5 then 6 at tick 0 and 6 again at tick 1 gives one entry: tick 0 with 6.
    if (now.regs != before) timeline.push_back(now);
    before = now.regs;
    now.tick += c.delay;
  }
  return timeline;
}

std::string FirstDifference(const std::vector<TickState>& want,
                            const std::vector<TickState>& got) {
  char text[128];
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    if (want[i].tick != got[i].tick) {
      std::snprintf(text, sizeof text, "change %zu is at tick %llu, want %llu",
                    i, static_cast<unsigned long long>(got[i].tick),
                    static_cast<unsigned long long>(want[i].tick));
      return text;
    }
    for (int r = 0; r < kRegisterCount; ++r) {
      if (want[i].regs[r] == got[i].regs[r]) continue;
      std::snprintf(text, sizeof text,
                    "at tick %llu register %02x is %d, want %d",
                    static_cast<unsigned long long>(want[i].tick), r,
                    got[i].regs[r], want[i].regs[r]);
      return text;
    }
  }
  // The shared entries all match here, so only a surplus at one end can differ.
  if (want.size() == got.size()) return "";
  std::snprintf(text, sizeof text, "%zu changes, want %zu", got.size(),
                want.size());
  return text;
}

std::vector<Write> WritesAfterFirstCycle(const Song& song,
                                         bool (*select)(uint8_t reg)) {
  std::vector<Write> writes;
  uint64_t tick = 0;
  bool firstCycle = true;
  const uint8_t* p = song.bytes.data();
  for (size_t i = 0; i < song.size(); i += kCommandSize) {
    Command c = ReadCommand(p + i);
    // Tested before firstCycle is cleared, so the Command whose delay ends that cycle is left out
    // too.
    if (!firstCycle && select(c.reg)) writes.push_back({tick, c.reg, c.value});
    if (c.delay == 0) continue;
    firstCycle = false;
    tick += c.delay;
  }
  return writes;
}
