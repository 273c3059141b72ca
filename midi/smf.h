#ifndef QUILLBARROW_MIDI_SMF_H_
#define QUILLBARROW_MIDI_SMF_H_

// Standard MIDI Files, read as one stream of channel messages in playing
// order, each with its exact time. Numbers are big-endian but in the RIFF
// wrapper's own header.
//
//   chunk     type (4 ASCII bytes), length u32, that many bytes
//   "MThd"    format u16, tracks u16, division u16 (a longer header is
//             read for its first 6 bytes)
//   "MTrk"    events: a delta time (variable-length, at most 4 bytes of 7
//             bits, high group first) then a channel message (running
//             status allowed), a sysex (F0/F7 len bytes) or a meta event
//             (FF type len bytes); FF 2F ends the track
//   other     skipped by its length
//   RIFF      "RIFF" size(LE) "RMID", then RIFF chunks (LE lengths, padded
//             to even): the "data" chunk holds the file above
//
// Division, bit 15 clear: ticks a quarter note, timed by the tempo map
// (FF 51, microseconds a quarter, 500000 until the first); bit 15 set: the
// high byte is minus 24, 25, 29 (29.97 drop-frame) or 30 frames a second,
// the low byte ticks a frame, and tempo events change nothing.
//
// Formats 0 and 1 play their tracks together, tempo events of any track
// applying to all; a file that says format 0 but holds several tracks is
// played the same way. Format 2 holds independent sequences: they are
// played one after another, each from where the one before ended. Events
// of different tracks at one tick keep the order of their tracks. Running
// status carries across sysex and meta events, as many real files need.
//
// Reading refuses, with the byte where it found it: a chunk whose header or
// length runs past the end of the file, a header shorter than 6 bytes, a
// format above 2, a division of 0 or an unknown frame rate, no track, a
// variable-length number longer than 4 bytes, a data byte with no status
// before it, a tempo of 0, an event cut off by its track's end, a track
// without an end, and a song whose time no longer fits 64 bits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/file_form.h"

constexpr uint8_t kMidiSignature[4] = {'M', 'T', 'h', 'd'};
constexpr uint8_t kRiffSignature[4] = {'R', 'I', 'F', 'F'};
constexpr uint8_t kRmidType[4] = {'R', 'M', 'I', 'D'};
constexpr size_t kMidiTestBytes = 12;  // "RIFF", its size, "RMID"

constexpr unsigned kSequencesFormat = 2;  // independent sequences, in turn

constexpr int kMidiChannelCount = 16;
constexpr int kMidiKeyCount = 128;

// Channel message kinds: the status byte's high nibble.
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kKeyPressure = 0xA0;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kPitchBend = 0xE0;

/// A channel message and its time, counted in units of the song's
/// unitsPerSecond from its start.
struct MidiEvent {
  uint64_t time;
  // The status, then the data bytes (0 for a message with one), a byte each
  // from the lowest: a word, as the bytes stored one by one and soon read
  // together would stall the store.
  uint32_t message;

  uint8_t status() const { return static_cast<uint8_t>(message); }  // 0x80-0xEF
  uint8_t data1() const { return static_cast<uint8_t>(message >> 8); }
  uint8_t data2() const { return static_cast<uint8_t>(message >> 16); }
};

/// Where a track's events lie in the file.
struct MidiTrack {
  size_t begin;
  size_t end;
};

/// A track being read: where it stands, its tick and its running status.
struct TrackCursor {
  size_t at;
  size_t end;
  uint64_t tick;
  uint8_t running;
  uint32_t track;  // its place among the tracks, which breaks ties
  // The next event, decoded ahead so that the tracks can be merged by tick.
  enum Kind : uint8_t { kChannel, kTempo, kEnd } kind;
  uint32_t message;  // a channel message, as MidiEvent holds it
  uint32_t tempo;
};

/// The file, read as it is played.
struct MidiReader {
  const uint8_t* data = nullptr;
  unsigned format = 0;
  bool riff = false;   // inside a RIFF RMID wrapper
  bool smpte = false;  // timed in frames rather than by tempo
  std::vector<MidiTrack> tracks;
  uint64_t unitsPerSecond = 0;
  uint64_t tickUnits = 0;  // SMPTE: units a tick
  // The tempo map so far: the time of tick tempoTick and the tempo from it.
  uint64_t tempoTick = 0;
  uint64_t tempoTime = 0;
  uint64_t tempo = 0;
  // The time of the last event's tick, worked out once for all its events.
  uint64_t timeTick = 0;
  uint64_t time = 0;
  std::vector<TrackCursor> heap;  // the tracks still playing, earliest first
  size_t nextSequence = 0;        // format 2: the next track to play
  uint64_t endTick = 0;           // the latest end of a track so far
};

/// Whether `data` of `size` bytes starts as a MIDI file or a RIFF RMID file.
bool HasMidiSignature(const uint8_t* data, size_t size);

/// Reads the header and finds the tracks of the MIDI file in `data`, which
/// must outlive the reader. Returns FormError::kNone or what is wrong.
FormStatus OpenMidi(const uint8_t* data, size_t size, MidiReader& reader);

/// Reads the next channel messages in playing order into `events`, at most
/// `room` of them, and returns how many it read. Fewer than `room` only at
/// the end of the song, with `status` ok, or on an error found on the way,
/// which `status` holds; the events before the error are read.
size_t ReadMidiEvents(MidiReader& reader, MidiEvent* events, size_t room,
                      FormStatus& status);

/// The time the song ends, once ReadMidiEvents has read it all: the end
/// of its longest track (format 2: of the last sequence). False when it
/// does not fit 64 bits.
bool MidiEndTime(const MidiReader& reader, uint64_t& time);

#endif  // QUILLBARROW_MIDI_SMF_H_
