#ifndef QUILLBARROW_MIDI_MIDI_IMPORT_H_
#define QUILLBARROW_MIDI_MIDI_IMPORT_H_

// A Standard MIDI File (smf.h) played on an OPL2 with an OP2 instrument bank
// (op2_bank.h), as an IMF song.
//
// Time: every message lands on tick round(seconds x rate) of its exact time,
// so nothing drifts; the song opens with (0x00, 0x00, d) as every import
// does, enables the waveform select (0x01 = 0x20) the bank's instruments
// need, and lasts until its longest track ends.
//
// Voices: channels 1 to 8 of the OPL2, or all nine when the first need not
// be left to a game's sound effects; voices.h says which note takes which.
//
// Instruments: the program picks the instrument; on MIDI channel 10 the key
// does (35 to 81: instruments 128 to 174; other keys are counted and play
// nothing). The note is the key plus the voice's offset, or the fixed note
// of a fixed-pitch instrument; a non-fixed percussion instrument plays note
// 60 plus its offset. A double-voice instrument also sounds its second voice,
// shifted by its fine tuning, where a voice is free.
//
// Controllers: volume (7), expression (11), sustain (64), data entry (6,
// 38) for RPN 0, the pitch-bend range (2 semitones until RPN 0 sets it, as
// General MIDI has it, not DMX's fixed 2), RPN selection (100, 101; NRPN
// 98, 99 deselect it), all sound off (120), reset controllers (121), all
// notes off (123).
//
// Level: velocity, volume and expression attenuate the carrier (and, for an
// additive instrument, the modulator) by General MIDI's curve,
//   40 x log10(velocity/127 x volume/127 x expression/127) dB,
// in the OPL2's steps of 0.75 dB added to the instrument's own level and
// capped at its quietest (63).

#include <cstddef>
#include <cstdint>

#include "captures/capture.h"
#include "forms/file_form.h"
#include "midi/op2_bank.h"
#include "song/song.h"

// Far beyond any real song (256 Mi Commands), and what keeps a hostile file
// from filling the memory.
constexpr size_t kMaxMidiSongBytes = size_t{1} << 30;

/// How to import: the rate, which voices, the bank.
struct MidiImport {
  uint16_t rate = 560;
  bool firstVoice = false;  // play on the first OPL2 channel too
  const InstrumentBank* bank = nullptr;  // nullptr: the built-in bank
  size_t maxBytes = kMaxMidiSongBytes;
};

/// What an import found, for the line that reports it.
struct MidiReport {
  unsigned format = 0;
  size_t tracks = 0;
  bool riff = false;   // read from a RIFF RMID wrapper
  bool smpte = false;  // timed in SMPTE frames
  uint64_t notes = 0;  // notes keyed on a voice
  uint64_t stolen = 0;  // voices taken for a new note before their own
                        // note's end, by a tick or more
  uint64_t dropped = 0;  // notes no voice could take
  uint64_t unmapped = 0;  // percussion notes on keys the bank has no
                          // instrument for
  int voicesUsed = 0;     // OPL2 channels that played a note
  int voicesOffered = 0;  // and those the import could use
};

/// Replaces `song` with the MIDI file in `data`, played as `how` says, in
/// the captures' frame (capture.h): `writes` counts the writes as for any
/// import, `report` what only MIDI finds. Returns FormError::kNone, or what
/// is wrong with `song` untouched.
FormStatus ReadMidi(const uint8_t* data, size_t size, const MidiImport& how,
                    Song& song, CaptureReport& writes, MidiReport& report);

#endif  // QUILLBARROW_MIDI_MIDI_IMPORT_H_
