#ifndef QUILLBARROW_MIDI_PITCH_H_
#define QUILLBARROW_MIDI_PITCH_H_

// The OPL2's pitch: a 10-bit F-number and a 3-bit block, sounding at
//   f = F-number x 49716 / 2^(20 - block) Hz
// (49716 Hz is the chip's sample rate, its 3.579545 MHz clock / 72). The
// lowest block whose F-number fits 10 bits keeps the most precision.
//
// Notes are played as the DMX library plays OP2 banks, which are tuned for
// it: note n sounds at 440 x 2^((n - 57) / 12) Hz, an octave above standard
// MIDI tuning, and each instrument's multipliers and offsets bring it back.

#include <array>
#include <cstdint>

constexpr double kOplSampleRate = 49716;
constexpr int kMaxBlock = 7;
constexpr int kMaxFNumber = 1023;
constexpr int kHighestNote = 95;  // notes above or below 0-95 move by octaves
constexpr int kNotesPerOctave = 12;

struct OplPitch {
  uint16_t fNumber;
  uint8_t block;
};

/// The F-number and block nearest to `hertz`, in the lowest block that holds
/// it; pitches above the chip's highest give F-number 1023 in block 7.
OplPitch PitchOfFrequency(double hertz);

/// The frequency of note `note` (semitones, fractions allowed) as DMX plays
/// it.
double DmxFrequency(double note);

/// The pitches of the whole notes 0 to kHighestNote, which most notes are.
extern const std::array<OplPitch, kHighestNote + 1> kWholeNotePitches;

/// PitchOfFrequency(DmxFrequency(note)), from the table for a whole note.
inline OplPitch PitchOfNote(double note) {
  if (note >= 0 && note <= kHighestNote) {
    int whole = static_cast<int>(note);
    if (whole == note) return kWholeNotePitches[whole];
  }
  return PitchOfFrequency(DmxFrequency(note));
}

/// `note` brought into 0 to kHighestNote an octave at a time.
inline int FoldNote(int note) {
  while (note < 0) note += kNotesPerOctave;
  while (note > kHighestNote) note -= kNotesPerOctave;
  return note;
}

/// The value of register 0xB0 + channel for `pitch`, with the key on or off.
constexpr uint8_t KeyRegisterValue(OplPitch pitch, bool keyOn) {
  return static_cast<uint8_t>((keyOn ? 0x20 : 0) | pitch.block << 2 |
                              pitch.fNumber >> 8);
}

#endif  // QUILLBARROW_MIDI_PITCH_H_
