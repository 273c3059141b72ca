#ifndef QUILLBARROW_MIDI_OP2_BANK_H_
#define QUILLBARROW_MIDI_OP2_BANK_H_

// OP2 instrument banks (DMX's GENMIDI), as Doom and its successors keep
// them, alone or as the GENMIDI lump of a WAD. Numbers are little-endian.
//
//   0      magic        8 bytes  "#OPL_II#"
//   8      instruments  175 x 36 bytes: the 128 General MIDI programs, then
//                       the percussion keys 35 to 81
//   6308   names        175 x 32 bytes, which the import does not need
//
// Instrument, 36 bytes:
//   0   flags        u16  0x0001 fixed pitch, 0x0004 double voice
//   2   fine tuning  u8   of the second voice: (t - 128) / 64 semitones
//   3   fixed note   u8   the note a fixed-pitch instrument plays
//   4   voice 1      16 bytes
//   20  voice 2      16 bytes, played only with the double-voice flag
// Voice, 16 bytes: the modulator's 0x20, 0x60, 0x80, 0xE0 values, its key
// scale level (bits 6-7 of 0x40) and output level (bits 0-5), the channel's
// 0xC0 value (feedback, connection), the carrier's six the same way, one
// unused byte, and the base-note offset (s16, semitones).
//
// A WAD: "IWAD" or "PWAD", lump count u32, directory offset u32; each
// directory entry is offset u32, size u32, name 8 bytes (zero-padded).
//
// Reading refuses anything but an OP2 bank of at least the instruments'
// bytes, or a WAD whose directory and GENMIDI lump lie inside the file and
// hold such a bank.

#include <cstddef>
#include <cstdint>

constexpr int kMelodicInstruments = 128;
constexpr int kFirstPercussionKey = 35;
constexpr int kLastPercussionKey = 81;
constexpr int kInstrumentCount =
    kMelodicInstruments + kLastPercussionKey - kFirstPercussionKey + 1;  // 175

constexpr uint16_t kFixedPitch = 0x0001;
constexpr uint16_t kDoubleVoice = 0x0004;
constexpr uint8_t kNoFineTuning = 128;

// One operator's values as the bank gives them.
struct OperatorPatch {
  uint8_t character;  // 0x20: tremolo, vibrato, sustain, KSR, multiplier
  uint8_t attackDecay;
  uint8_t sustainRelease;
  uint8_t waveform;
  uint8_t keyScale;  // bits 6-7 of 0x40
  uint8_t level;     // bits 0-5 of 0x40: attenuation, 0.75 dB a step
};

struct VoicePatch {
  OperatorPatch modulator;
  OperatorPatch carrier;
  uint8_t feedback;  // 0xC0: feedback (bits 1-3), connection (bit 0)
  int16_t noteOffset;
};

struct Instrument {
  uint16_t flags;
  uint8_t fineTuning;
  uint8_t fixedNote;
  VoicePatch voices[2];
};

struct InstrumentBank {
  Instrument instruments[kInstrumentCount];
};

/// Whether `feedback`'s connection bit makes both operators sound (additive),
/// rather than the modulator shaping the carrier.
constexpr bool IsAdditive(uint8_t feedback) { return (feedback & 1) != 0; }

/// Reads the OP2 bank in `data`, or the GENMIDI lump of the WAD in `data`,
/// into `bank`. Returns false, `bank` unspecified, when it holds neither.
bool ReadInstrumentBank(const uint8_t* data, size_t size, InstrumentBank& bank);

/// The built-in bank: Freedoom's GENMIDI lump, taken from the WAD at build
/// time.
const InstrumentBank& DefaultBank();

#endif  // QUILLBARROW_MIDI_OP2_BANK_H_
