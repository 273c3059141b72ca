#include "bench/bench_song.h"

#include "song/opl2.h"
#include "song/song.h"

namespace {

struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

struct Writer {
  std::vector<uint8_t>& bytes;
  void Write(uint8_t reg, uint8_t value, uint16_t delay = 0) {
    AppendCommand(bytes, Command{reg, value, delay});
  }
};

// One instant: a few notes change, each restating its instrument.
void WriteInstant(Writer& w, Random& random) {
  int notes = 1 + static_cast<int>(random.Below(3));
  for (int n = 0; n < notes; ++n) {
    uint8_t ch = static_cast<uint8_t>(random.Below(kChannelCount));
    uint8_t op = kModulatorOffset[ch];
    uint8_t carrier = static_cast<uint8_t>(op + kCarrierDistance);
    uint8_t instrument = static_cast<uint8_t>(random.Below(4));
    w.Write(kKeyOnFirst + ch, 0x11);  // key off before the retrigger
    w.Write(static_cast<uint8_t>(kCharacterGroup + op), static_cast<uint8_t>(0x21 + instrument));
    w.Write(static_cast<uint8_t>(kLevelGroup + carrier), 0x3F);
    w.Write(static_cast<uint8_t>(kLevelGroup + carrier), static_cast<uint8_t>(0x08 + instrument));
    w.Write(kFrequencyLowGroup + ch, static_cast<uint8_t>(random.Below(256)));
    w.Write(kKeyOnFirst + ch, static_cast<uint8_t>(kKeyOnBit | 0x11));
  }
  // Waits of game music: mostly a few ticks, sometimes a long rest.
  uint16_t wait = static_cast<uint16_t>(random.Below(16) == 0 ? 100 + random.Below(400)
                                                                 : 1 + random.Below(12));
  SetDelay(w.bytes.data() + w.bytes.size() - kCommandSize, wait);
}

}  // namespace

std::vector<uint8_t> MakeBenchSong(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> song;
  song.reserve(bytes + 64 * kCommandSize);
  Writer w{song};
  Random random{seed == 0 ? 1 : seed};
  w.Write(kFillerRegister, 0x00);
  while (song.size() < bytes) WriteInstant(w, random);
  song.resize(bytes - bytes % kCommandSize);
  return song;
}

std::vector<uint8_t> DelayEveryCommand(std::vector<uint8_t> song) {
  for (size_t at = 0; at + kCommandSize <= song.size(); at += kCommandSize)
    if (DelayAt(song.data() + at) == 0) SetDelay(song.data() + at, 1);
  return song;
}
