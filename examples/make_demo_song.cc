// Writes the example song: a few bars of "Ode to Joy" for the OPL2 as plain
// IMF data at 560 Hz. The melody plays on channel 1, a bass on channel 2 and
// a short jingle on channel 0, the channel games keep for sound effects.
//
// It is written the way many game tracks were: every note sets its whole
// instrument again (writes of values the registers already hold) and clears
// the frequency before setting it (writes overwritten within one instant),
// so every default pass of the tool has something to remove.
//
// Usage: make_demo_song <output.imf>

#include <cstdio>

#include "files/song_file.h"
#include "song/opl2.h"
#include "song/song.h"

namespace {

constexpr int kTicksPerBeat = 140;  // 560 Hz: four beats a second

struct Instrument {
  uint8_t character[2], level[2], attack[2], sustain[2], wave[2];
  uint8_t feedback;
};

const Instrument kLead = {{0x21, 0x21}, {0x1A, 0x00}, {0xF1, 0xF2},
                          {0x45, 0x36}, {0x00, 0x01}, 0x0C};
const Instrument kBass = {{0x01, 0x01}, {0x12, 0x00}, {0xF4, 0xF5},
                          {0x24, 0x47}, {0x00, 0x00}, 0x08};
const Instrument kBell = {{0x07, 0x01}, {0x20, 0x04}, {0xF8, 0xF6},
                          {0x15, 0x23}, {0x02, 0x00}, 0x04};

// Frequency numbers (block 4) of the C major scale, C to C.
constexpr uint16_t kScale[] = {0x158, 0x182, 0x1B0, 0x1CA, 0x202, 0x241, 0x287, 0x2B0};

struct Writer {
  Song song;
  void Write(uint8_t reg, uint8_t value) {
    AppendCommand(song.bytes, {reg, value, 0});
  }
  void Wait(int ticks) {
    SetDelay(song.bytes.data() + song.size() - kCommandSize,
             static_cast<uint16_t>(ticks));
  }
};

void SetInstrument(Writer& w, int channel, const Instrument& in) {
  uint8_t modulator = kModulatorOffset[channel];
  const uint8_t ops[2] = {modulator,
                          static_cast<uint8_t>(modulator + kCarrierDistance)};
  for (int op = 0; op < 2; ++op) {
    w.Write(static_cast<uint8_t>(kCharacterGroup + ops[op]), in.character[op]);
    w.Write(static_cast<uint8_t>(kLevelGroup + ops[op]), in.level[op]);
    w.Write(static_cast<uint8_t>(kAttackDecayGroup + ops[op]), in.attack[op]);
    w.Write(static_cast<uint8_t>(kSustainReleaseGroup + ops[op]), in.sustain[op]);
    w.Write(static_cast<uint8_t>(kWaveformGroup + ops[op]), in.wave[op]);
  }
  w.Write(static_cast<uint8_t>(kFeedbackGroup + channel), in.feedback);
}

void NoteOn(Writer& w, int channel, const Instrument& in, int degree, int block) {
  uint16_t fnum = kScale[degree];
  uint8_t ch = static_cast<uint8_t>(channel);
  SetInstrument(w, channel, in);
  w.Write(kFrequencyLowGroup + ch, 0x00);
  w.Write(kFrequencyLowGroup + ch, static_cast<uint8_t>(fnum));
  w.Write(kKeyOnFirst + ch, static_cast<uint8_t>(kKeyOnBit | block << 2 | fnum >> 8));
}

void NoteOff(Writer& w, int channel, int degree, int block) {
  uint16_t fnum = kScale[degree];
  w.Write(static_cast<uint8_t>(kKeyOnFirst + channel),
          static_cast<uint8_t>(block << 2 | fnum >> 8));
}

void PlayJingle(Writer& w) {
  const int notes[] = {0, 2, 4, 7};
  for (int degree : notes) {
    NoteOn(w, 0, kBell, degree, 5);
    w.Wait(kTicksPerBeat / 4);
    NoteOff(w, 0, degree, 5);
  }
  w.Wait(kTicksPerBeat / 2);
}

void PlayTune(Writer& w) {
  // Scale degrees of the melody, one a beat, and a bass note every two beats.
  const int melody[] = {2, 2, 3, 4, 4, 3, 2, 1, 0, 0, 1, 2, 2, 1, 1, 1};
  const int bass[] = {0, 4, 0, 4, 0, 4, 4, 4};
  const int count = sizeof melody / sizeof melody[0];
  for (int beat = 0; beat < count; ++beat) {
    if (beat % 2 == 0) NoteOn(w, 2, kBass, bass[beat / 2], 2);
    NoteOn(w, 1, kLead, melody[beat], 4);
    w.Wait(kTicksPerBeat * 3 / 4);
    NoteOff(w, 1, melody[beat], 4);
    if (beat % 2 == 1) NoteOff(w, 2, bass[beat / 2], 2);
    w.Wait(kTicksPerBeat / 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_song <output.imf>\n");
    return 2;
  }
  Writer w;
  w.Write(kFillerRegister, 0x00);  // real plain IMF files open with this empty write
  w.Write(kTestRegister, kWaveformSelectOn);
  PlayJingle(w);
  PlayTune(w);
  PlayJingle(w);
  w.Wait(kTicksPerBeat);

  return WriteSong(w.song, argv[1], FormatPlain) == 0 ? 0 : 1;
}
