#include "bench/bench_song.h"

#include "song/song.h"

namespace {

constexpr int kChannels = 9;
constexpr uint8_t kFrequencyLow = 0xA0;
constexpr uint8_t kKeyOn = 0xB0;
constexpr uint8_t kKeyOnBit = 0x20;
constexpr uint8_t kLevel = 0x40;
constexpr uint8_t kCharacter = 0x20;
// Modulator operator offset of each channel; the carrier is 3 above.
constexpr uint8_t kOperator[kChannels] = {0x00, 0x01, 0x02, 0x08, 0x09,
                                          0x0A, 0x10, 0x11, 0x12};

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
    uint8_t ch = static_cast<uint8_t>(random.Below(kChannels));
    uint8_t op = kOperator[ch];
    uint8_t instrument = static_cast<uint8_t>(random.Below(4));
    w.Write(kKeyOn + ch, 0x11);  // key off before the retrigger
    w.Write(static_cast<uint8_t>(kCharacter + op), static_cast<uint8_t>(0x21 + instrument));
    w.Write(static_cast<uint8_t>(kLevel + op + 3), 0x3F);
    w.Write(static_cast<uint8_t>(kLevel + op + 3), static_cast<uint8_t>(0x08 + instrument));
    w.Write(kFrequencyLow + ch, static_cast<uint8_t>(random.Below(256)));
    w.Write(kKeyOn + ch, static_cast<uint8_t>(kKeyOnBit | 0x11));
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
  w.Write(0x00, 0x00);
  while (song.size() < bytes) WriteInstant(w, random);
  song.resize(bytes - bytes % kCommandSize);
  return song;
}

std::vector<uint8_t> DelayEveryCommand(std::vector<uint8_t> song) {
  for (size_t at = 0; at + kCommandSize <= song.size(); at += kCommandSize)
    if (DelayAt(song.data() + at) == 0) SetDelay(song.data() + at, 1);
  return song;
}
