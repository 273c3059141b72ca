#ifndef QUILLBARROW_SONG_REGISTER_SHADOW_H_
#define QUILLBARROW_SONG_REGISTER_SHADOW_H_

// What a pass knows of the chip's registers: for each of the 256 addresses,
// whether it has been written and the last value recorded for it.

#include <cstddef>
#include <cstdint>

#include "song/song.h"

constexpr int kRegisterCount = 256;

struct RegisterShadow {
  // Written flags as a bitmap (bit r % 64 of word r / 64), so that a snapshot
  // visits only the flagged registers instead of all 256.
  uint64_t written[kRegisterCount / 64];
  uint8_t value[kRegisterCount];
};

/// Clears every written flag and every value.
void ClearShadow(RegisterShadow& shadow);

inline bool IsWritten(const RegisterShadow& shadow, uint8_t reg) {
  return (shadow.written[reg >> 6] >> (reg & 63)) & 1;
}

/// Flags `reg` as written and records `value` for it.
inline void RecordWrite(RegisterShadow& shadow, uint8_t reg, uint8_t value) {
  shadow.written[reg >> 6] |= uint64_t{1} << (reg & 63);
  shadow.value[reg] = value;
}

/// Writes one Command (register, recorded value, delay 0) at `out` for every
/// flagged register, in ascending register order, and returns the bytes
/// written. With `clear`, the flags of the registers written are cleared.
/// `out` must have room for a Command per flagged register.
// Inline, because a pass calls it once a cycle.
inline size_t EmitSnapshot(RegisterShadow& shadow, bool clear, uint8_t* out) {
  uint8_t* start = out;
  for (int word = 0; word < kRegisterCount / 64; ++word) {
    for (uint64_t bits = shadow.written[word]; bits != 0; bits &= bits - 1) {
      uint8_t reg = static_cast<uint8_t>(word * 64 + __builtin_ctzll(bits));
      WriteCommand(out, Command{reg, shadow.value[reg], 0});
      out += kCommandSize;
    }
    if (clear) shadow.written[word] = 0;
  }
  return static_cast<size_t>(out - start);
}

#endif  // QUILLBARROW_SONG_REGISTER_SHADOW_H_
