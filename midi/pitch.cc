#include "midi/pitch.h"

#include <cmath>

namespace {

constexpr double kConcertA = 440;
constexpr double kDmxConcertANote = 57;  // standard tuning's 69, an octave down
constexpr double kSemitonesPerOctave = 12;
constexpr int kBlockShift = 20;

}  // namespace

OplPitch PitchOfFrequency(double hertz) {
  for (int block = 0; block <= kMaxBlock; ++block) {
    double fNumber =
        std::round(hertz * std::ldexp(1.0, kBlockShift - block) / kOplSampleRate);
    if (fNumber <= kMaxFNumber)
      return OplPitch{static_cast<uint16_t>(fNumber < 0 ? 0 : fNumber),
                      static_cast<uint8_t>(block)};
  }
  return OplPitch{kMaxFNumber, kMaxBlock};
}

double DmxFrequency(double note) {
  return kConcertA * std::exp2((note - kDmxConcertANote) / kSemitonesPerOctave);
}

int FoldNote(int note) {
  while (note < 0) note += 12;
  while (note > kHighestNote) note -= 12;
  return note;
}
