#ifndef QUILLBARROW_SONG_REGISTER_SHADOW_H_
#define QUILLBARROW_SONG_REGISTER_SHADOW_H_

// What a pass knows of the chip's registers: for each of the 256 addresses,
// whether it has been written and the last value recorded for it.

#include <cstddef>
#include <cstdint>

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
size_t EmitSnapshot(RegisterShadow& shadow, bool clear, uint8_t* out);

#endif  // QUILLBARROW_SONG_REGISTER_SHADOW_H_
