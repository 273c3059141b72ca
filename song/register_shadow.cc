/*
 * Turns the shadow's bitmap into Commands, taking the lowest set bit of each word first so that
 * registers come out ascending.
 */
#include "song/register_shadow.h"

#include <cstring>

#include "song/song.h"

void ClearShadow(RegisterShadow& shadow) {
  std::memset(&shadow, 0, sizeof shadow);
}

size_t EmitSnapshot(RegisterShadow& shadow, bool clear, uint8_t* out) {
  uint8_t* start = out;
  for (int word = 0; word < kRegisterCount / 64; ++word) {
    // Each step drops the lowest set bit; bit 61 of word 2 gives register 189 (0xBD).
    for (uint64_t bits = shadow.written[word]; bits != 0; bits &= bits - 1) {
      uint8_t reg = static_cast<uint8_t>(word * 64 + __builtin_ctzll(bits));
      WriteCommand(out, Command{reg, shadow.value[reg], 0});
      out += kCommandSize;
    }
    if (clear) shadow.written[word] = 0;
  }
  return static_cast<size_t>(out - start);
}
