#ifndef QUILLBARROW_TESTS_REGISTER_TIMELINE_H_
#define QUILLBARROW_TESTS_REGISTER_TIMELINE_H_

// What a song does to the chip, instant by instant, so that tests can check
// that a pass leaves what is heard unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/register_shadow.h"
#include "song/song.h"

constexpr int16_t kNeverWritten = -1;

struct TickState {
  uint64_t tick;                             // ticks from the start of the song
  std::array<int16_t, kRegisterCount> regs;  // a value, or kNeverWritten
};

/// The state of all registers at the end of every instant at which it
/// differs from the instant before, in playing order. Writes to registers
/// for which `ignore` says true are left out.
std::vector<TickState> RegisterTimeline(const Song& song,
                                      bool (*ignore)(uint8_t reg) = nullptr);

/// "" when both timelines are equal, else where they first differ.
std::string FirstDifference(const std::vector<TickState>& want,
                            const std::vector<TickState>& got);

struct Write {
  uint64_t tick;
  uint8_t reg;
  uint8_t value;
  bool operator==(const Write& other) const {
    return tick == other.tick && reg == other.reg && value == other.value;
  }
};

/// Every write to a register for which `select` says true, in playing order,
/// with the instant at which it happens, leaving out the song's first cycle.
std::vector<Write> WritesAfterFirstCycle(const Song& song,
                                         bool (*select)(uint8_t reg));

#endif  // QUILLBARROW_TESTS_REGISTER_TIMELINE_H_
