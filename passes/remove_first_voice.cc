#include "passes/remove_first_voice.h"

#include <array>

#include "song/register_shadow.h"

// Channel 0: its modulator (operator offset 0x00) and carrier (0x03) in each
// operator register group, then its frequency, key-on and feedback registers.
static constexpr uint8_t kFirstVoiceRegisters[] = {
    0x20, 0x23,  // tremolo, vibrato, sustain, KSR, multiplier
    0x40, 0x43,  // key scale level, output level
    0x60, 0x63,  // attack, decay
    0x80, 0x83,  // sustain level, release
    0xA0,        // frequency low byte
    0xB0,        // key-on, block, frequency high bits
    0xC0,        // feedback, connection
    0xE0, 0xE3,  // waveform select
};

using RegisterSet = std::array<bool, kRegisterCount>;

static constexpr RegisterSet MakeFirstVoiceSet() {
  RegisterSet set{};
  for (uint8_t reg : kFirstVoiceRegisters) set[reg] = true;
  return set;
}

// The table above as a lookup, built at compile time.
static constexpr RegisterSet kFirstVoiceSet = MakeFirstVoiceSet();

bool IsFirstVoiceRegister(uint8_t reg) { return kFirstVoiceSet[reg]; }

size_t RemoveFirstVoice(Song& song) {
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  uint8_t* out = start;
  for (size_t in = 0; in + kCommandSize <= size; in += kCommandSize) {
    Command c = ReadCommand(start + in);
    if (!IsFirstVoiceRegister(c.reg)) {
      WriteCommand(out, c);
      out += kCommandSize;
    } else if (out != start && !MergeWait(out - kCommandSize, c.delay)) {
      // The kept wait is full: an inaudible write takes the ticks instead.
      WriteCommand(out, MakeFiller(c.delay));
      out += kCommandSize;
    }
  }
  size_t kept = static_cast<size_t>(out - start);
  song.bytes.resize(kept);
  return size - kept;
}
