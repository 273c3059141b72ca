#include "bench/bench_song.h"

#include "song/opl2.h"
#include "song/song.h"

namespace {

// The real shape sets instruments from a larger set than the music shape, so
// that few of them repeat what a channel already holds.
constexpr uint32_t kRealInstruments = 32;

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

// Waits of game music: mostly a few ticks, sometimes a long rest.
uint16_t MusicWait(Random& random) {
  return static_cast<uint16_t>(random.Below(16) == 0 ? 100 + random.Below(400)
                                                     : 1 + random.Below(12));
}

void EndInstant(Writer& w, Random& random) {
  SetDelay(w.bytes.data() + w.bytes.size() - kCommandSize, MusicWait(random));
}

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
  EndInstant(w, random);
}

// A note on `ch`: its frequency, then its key-on with a random block.
void WriteNote(Writer& w, Random& random, uint8_t ch) {
  w.Write(kFrequencyLowGroup + ch, static_cast<uint8_t>(random.Below(256)));
  w.Write(kKeyOnFirst + ch, static_cast<uint8_t>(kKeyOnBit | random.Below(32)));
}

// The 13 writes that set channel `ch` to one of a few instruments and play
// a note with it.
void WriteInstrument(Writer& w, Random& random, uint8_t ch) {
  uint8_t instrument = static_cast<uint8_t>(random.Below(kRealInstruments));
  uint8_t modulator = kModulatorOffset[ch];
  for (uint8_t group : kOperatorGroups) {
    for (uint8_t op : {modulator, static_cast<uint8_t>(modulator + kCarrierDistance)})
      w.Write(static_cast<uint8_t>(group + op), static_cast<uint8_t>(group + instrument));
  }
  w.Write(kFeedbackGroup + ch, instrument);
  WriteNote(w, random, ch);
}

// One instant of a real song, chosen with the shares of victoria.wlf, the
// longest real song we have: 47% of its cycles hold one Command, 20% two,
// 17% three, 6% four to nine and 10% from ten to about 40. Like it, it
// leaves the first channel to sound effects.
void WriteRealInstant(Writer& w, Random& random) {
  auto channel = [&random] {
    return static_cast<uint8_t>(1 + random.Below(kChannelCount - 1));
  };
  uint32_t kind = random.Below(100);
  uint8_t ch = channel();
  if (kind < 47) {
    if (random.Below(4) == 0) {
      w.Write(static_cast<uint8_t>(kLevelGroup + kModulatorOffset[ch] + kCarrierDistance),
              static_cast<uint8_t>(random.Below(64)));
    } else {
      w.Write(kKeyOnFirst + ch, static_cast<uint8_t>(random.Below(64)));
    }
  } else if (kind < 67) {
    WriteNote(w, random, ch);
  } else if (kind < 84) {
    w.Write(kKeyOnFirst + ch, 0x11);  // key off before the retrigger
    WriteNote(w, random, ch);
  } else if (kind < 90) {
    for (uint32_t n = 2 + random.Below(3); n > 0; --n) WriteNote(w, random, channel());
  } else {
    for (uint32_t n = 1 + random.Below(3); n > 0; --n) WriteInstrument(w, random, channel());
  }
  EndInstant(w, random);
}

std::vector<uint8_t> MakeSongOf(size_t bytes, uint32_t seed,
                                void (*writeInstant)(Writer&, Random&)) {
  std::vector<uint8_t> song;
  song.reserve(bytes + 64 * kCommandSize);
  Writer w{song};
  Random random{seed == 0 ? 1 : seed};
  w.Write(kFillerRegister, 0x00);
  while (song.size() < bytes) writeInstant(w, random);
  song.resize(bytes - bytes % kCommandSize);
  return song;
}

}  // namespace

std::vector<uint8_t> MakeBenchSong(size_t bytes, uint32_t seed) {
  return MakeSongOf(bytes, seed, WriteInstant);
}

std::vector<uint8_t> MakeRealShapedSong(size_t bytes, uint32_t seed) {
  return MakeSongOf(bytes, seed, WriteRealInstant);
}

std::vector<uint8_t> DelayEveryCommand(std::vector<uint8_t> song) {
  for (size_t at = 0; at + kCommandSize <= song.size(); at += kCommandSize)
    if (DelayAt(song.data() + at) == 0) SetDelay(song.data() + at, 1);
  return song;
}

std::vector<uint8_t> RepeatSong(const std::vector<uint8_t>& song, size_t bytes) {
  std::vector<uint8_t> repeated;
  size_t whole = song.size() - song.size() % kCommandSize;
  if (whole == 0) return repeated;
  repeated.reserve(bytes);
  while (repeated.size() < bytes)
    repeated.insert(repeated.end(), song.begin(), song.begin() + whole);
  repeated.resize(bytes - bytes % kCommandSize);
  return repeated;
}
