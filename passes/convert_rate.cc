#include "passes/convert_rate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Scaled time not yet handed out as whole ticks. Each delay hands out only
// the whole part of the total so far, so the fractions never add up to drift.
struct TickCarry {
  uint16_t fromRate;
  uint16_t toRate;
  double pending;
};

uint64_t TakeTicks(TickCarry& carry, uint16_t delay) {
  uint32_t scaled = uint32_t{delay} * carry.toRate;  // exact: 16 x 16 bits
  carry.pending += static_cast<double>(scaled) / carry.fromRate;
  double ticks = std::trunc(carry.pending);
  carry.pending -= ticks;
  return static_cast<uint64_t>(ticks);
}

// Appends `command` waiting `ticks`, followed by as many fillers as the ticks
// beyond its 16-bit delay need.
void AppendWithFillers(std::vector<uint8_t>& out, Command command,
                       uint64_t ticks) {
  for (;;) {
    uint64_t part = std::min<uint64_t>(ticks, kMaxDelay);
    command.delay = static_cast<uint16_t>(part);
    AppendCommand(out, command);
    ticks -= part;
    if (ticks == 0) return;
    command = MakeFiller(0);
  }
}

// Finishes the conversion from the Command at `at`, whose new wait of
// `ticks` does not fit its delay, in a new array: the fillers make the song
// longer than the one being read.
void ConvertWithFillers(Song& song, size_t at, uint64_t ticks,
                        TickCarry& carry) {
  const uint8_t* data = song.bytes.data();
  std::vector<uint8_t> out;
  ReserveSongBytes(out, song.size() + kCommandSize);
  out.assign(data, data + at);
  AppendWithFillers(out, ReadCommand(data + at), ticks);
  for (at += kCommandSize; at < song.size(); at += kCommandSize) {
    Command c = ReadCommand(data + at);
    AppendWithFillers(out, c, TakeTicks(carry, c.delay));
  }
  song.bytes.swap(out);
}

}  // namespace

void ConvertRate(Song& song, uint16_t fromRate, uint16_t toRate) {
  if (fromRate == 0 || toRate == 0) return;
  TickCarry carry{fromRate, toRate, 0.0};
  uint8_t* data = song.bytes.data();
  for (size_t at = 0; at < song.size(); at += kCommandSize) {
    uint64_t ticks = TakeTicks(carry, DelayAt(data + at));
    if (ticks > kMaxDelay) return ConvertWithFillers(song, at, ticks, carry);
    SetDelay(data + at, static_cast<uint16_t>(ticks));
  }
}
