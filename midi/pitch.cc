#include "midi/pitch.h"

#include <cmath>

namespace {

constexpr double kConcertA = 440;
constexpr double kDmxConcertANote = 57;  // standard tuning's 69, an octave down
constexpr int kBlockShift = 20;

std::array<OplPitch, kHighestNote + 1> MakeWholeNotePitches() {
  std::array<OplPitch, kHighestNote + 1> table{};
  for (int note = 0; note <= kHighestNote; ++note)
    table[note] = PitchOfFrequency(DmxFrequency(note));
  return table;
}

}  // namespace

// Filled before main; nothing asks for a pitch earlier.
const std::array<OplPitch, kHighestNote + 1> kWholeNotePitches =
    MakeWholeNotePitches();

OplPitch PitchOfFrequency(double hertz) {
  // The F-number in block 0, halved for each block up.
  double fNumber = hertz * (1 << kBlockShift) / kOplSampleRate;
  if (!(fNumber > 0)) fNumber = 0;
  for (int block = 0; block <= kMaxBlock; ++block, fNumber /= 2) {
    // Rounded half up, as the value is never negative.
    if (fNumber + 0.5 < kMaxFNumber + 1)
      return OplPitch{static_cast<uint16_t>(fNumber + 0.5),
                      static_cast<uint8_t>(block)};
  }
  return OplPitch{kMaxFNumber, kMaxBlock};
}

double DmxFrequency(double note) {
  return kConcertA * std::exp2((note - kDmxConcertANote) / kNotesPerOctave);
}
