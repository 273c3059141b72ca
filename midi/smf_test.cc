#include "midi/smf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_import.h"
#include "midi/pitch.h"
#include "midi/voices.h"
#include "tests/test_util.h"

namespace {

Bytes Be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes Chunk(const char* type, const Bytes& body) {
  return Join<uint8_t>({Bytes(type, type + 4), Be32(uint32_t(body.size())), body});
}

Bytes Header(uint16_t format, uint16_t division = 96) {
  return Chunk("MThd", {0, uint8_t(format), 0, 1, uint8_t(division >> 8),
                        uint8_t(division)});
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// A format 0 file of one track holding `events` and its end.
Bytes Midi(const Bytes& events, uint16_t division = 96) {
  return Join<uint8_t>({Header(0, division), Chunk("MTrk", Join<uint8_t>({events, kEnd}))});
}

FormStatus Import(const Bytes& file, Song& song, MidiReport& report,
                  uint16_t rate = 560, size_t maxBytes = kMaxMidiSongBytes) {
  MidiImport how;
  how.rate = rate;
  how.maxBytes = maxBytes;
  CaptureReport writes;
  // Read from an allocation of exactly the file's size, so that a read past
  // its end is caught under the sanitizers.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
  std::copy(file.begin(), file.end(), exact.get());
  return ReadMidi(exact.get(), file.size(), how, song, writes, report);
}

// The ticks at which the song keys a voice on or off, as "on 3 at 0".
std::vector<std::string> Keys(const Song& song) {
  std::vector<std::string> keys;
  uint64_t tick = 0;
  for (size_t i = 0; i < song.CommandCount(); ++i) {
    Command c = ReadCommand(song.bytes.data() + i * kCommandSize);
    if (c.reg >= kKeyOnFirst && c.reg <= kKeyOnLast)
      keys.push_back(std::string(c.value & kKeyOnBit ? "on " : "off ") +
                     std::to_string(c.reg - kKeyOnFirst) + " at " +
                     std::to_string(tick));
    tick += c.delay;
  }
  return keys;
}

// Each malformed file fails with its own error, and leaves the song empty.
TEST(MidiReader, RefusesEachMalformedFileWithItsError) {
  struct Case {
    const char* name;
    Bytes file;
    FormError error;
  };
  const Bytes note = {0x00, 0x90, 60, 100};
  // 2^41 ticks of 2^23 us: a tempo change at 2^64 units, which would wrap
  // to 0 and time the rest from there.
  Bytes wraps = {0x00, 0xFF, 0x51, 0x03, 0x80, 0x00, 0x00};
  for (int i = 0; i < 8192; ++i)  // 2^28 - 1 ticks each, on a text event
    wraps = Join<uint8_t>({wraps, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00}});
  wraps = Join<uint8_t>({wraps, {0xC0, 0x00, 0xFF, 0x51, 0x03, 0, 0, 1,  // 8192 more
                                 0x01, 0x90, 60, 100}});
  const Case cases[] = {
      {"a cut chunk header", Join<uint8_t>({Midi(note), {'M', 'T', 'r'}}),
       FormError::kMidiChunkCutShort},
      {"a length past the end",
       Join<uint8_t>({Header(0), Be32(0) /* type */, Be32(100)}),
       FormError::kMidiChunkPastEnd},
      {"a short header", Chunk("MThd", {0, 0, 0, 1}), FormError::kMidiHeaderShort},
      {"format 3", Join<uint8_t>({Header(3), Chunk("MTrk", kEnd)}),
       FormError::kMidiFormat},
      {"division 0", Midi(note, 0), FormError::kMidiDivision},
      {"an SMPTE rate of 26 frames", Midi(note, 0xE628), FormError::kMidiDivision},
      {"no tracks", Header(1), FormError::kMidiNoTracks},
      {"a delta of five bytes", Midi({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 1}),
       FormError::kMidiVarLength},
      {"running status first", Midi({0x00, 60, 100}),
       FormError::kMidiNoRunningStatus},
      {"a tempo of 0", Midi({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}),
       FormError::kMidiZeroTempo},
      {"an event cut by its track",
       Join<uint8_t>({Header(0), Chunk("MTrk", {0x00, 0x90, 60})}),
       FormError::kMidiEventCutShort},
      {"a delta cut by its track",
       Join<uint8_t>({Header(0), Chunk("MTrk", {0x00, 0x90, 60, 100, 0x81})}),
       FormError::kMidiEventCutShort},
      {"an event cut off after its delta, at the file's end",
       Join<uint8_t>({Header(0), Chunk("MTrk", {0x00, 0x90, 60, 100, 0x05})}),
       FormError::kMidiEventCutShort},
      {"a meta event cut off after its 0xFF, at the file's end",
       Join<uint8_t>({Header(0), Chunk("MTrk", {0x00, 0x90, 60, 100, 0x00, 0xFF})}),
       FormError::kMidiEventCutShort},
      {"a meta event longer than its track",
       Join<uint8_t>({Header(0), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x05, 'a'})}),
       FormError::kMidiEventCutShort},
      {"a track without an end", Join<uint8_t>({Header(0), Chunk("MTrk", note)}),
       FormError::kMidiTrackWithoutEnd},
      {"a cut RIFF chunk header",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'},
       FormError::kMidiChunkCutShort},
      {"a RIFF chunk past the end",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a',
        100, 0, 0, 0},
       FormError::kMidiChunkPastEnd},
      {"a RIFF data chunk that holds no MIDI file",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a',
        4, 0, 0, 0, 'M', 'T', 'r', 'k'},
       FormError::kMidiNoData},
      {"a RIFF wrapper without data",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
       FormError::kMidiNoData},
      {"a song longer than the tick count",
       Midi({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0x7F,
             0x90, 60, 100}),
       FormError::kImportTooLong},
      {"a song whose time passes 64 bits", Midi(wraps),
       FormError::kImportTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    MidiReport report;
    FormStatus status = Import(c.file, song, report, 65535);
    EXPECT_EQ(status.error, c.error);
    // A song too long says how long a song may be, at its rate.
    if (c.error == FormError::kImportTooLong) {
      EXPECT_EQ(kMaxImportTicks, status.first);
      EXPECT_EQ(65535u, status.second);
    }
    EXPECT_TRUE(song.bytes.empty());
  }
}

// A note struck at the last tick a song may hold is keyed off a tick
// later, past it: the song is refused rather than left with the note
// sounding (25 frames of 40 ticks a second and 1000 Hz: a MIDI tick is an
// IMF tick).
TEST(MidiReader, RefusesANoteWhoseKeyOffPassesTheLastTick) {
  Bytes events;
  for (int i = 0; i < 16; ++i)  // 2^28 - 1 ticks each, on a text event
    events = Join<uint8_t>({events, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00}});
  events = Join<uint8_t>({events, {0x0F, 0x90, 60, 100}});  // at 2^32 - 1
  Song song;
  MidiReport report;
  EXPECT_EQ(Import(Midi(events, 0xE728), song, report, 1000).error,
            FormError::kImportTooLong);
  EXPECT_TRUE(song.bytes.empty());
}

TEST(MidiReader, RefusesASongTooDenseForItsLimit) {
  Bytes notes;
  for (int i = 0; i < 100; ++i)
    notes = Join<uint8_t>({notes, {0x01, 0x90, uint8_t(40 + i % 40), 100}});
  Song song;
  MidiReport report;
  EXPECT_EQ(Import(Midi(notes), song, report, 560, 1024).error,
            FormError::kMidiTooDense);
  EXPECT_TRUE(Import(Midi(notes), song, report).ok());
}

TEST(MidiReader, ReadsRunningStatusRiffSmpteAndEveryTrackKind) {
  // Running status across a meta event, a sysex skipped, note-on 0 as off,
  // an unknown chunk skipped; 0xE728 is 25 frames of 40 ticks, 1000 a
  // second, so tick 250 lands on 140 at 560 Hz.
  Bytes track = {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 64,
                 100, 0x00, 0xF0, 0x01, 0xF7, 0x81, 0x7A, 60, 0, 0x00, 64, 0};
  Bytes smf = Join<uint8_t>({Header(0, 0xE728), Chunk("XFIH", {1, 2}),
                             Chunk("MTrk", Join<uint8_t>({track, kEnd}))});
  Bytes riff = Join<uint8_t>({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D',
                               'd', 'a', 't', 'a', uint8_t(smf.size()), 0, 0, 0},
                              smf});
  for (const Bytes* file : {&smf, &riff}) {
    Song song;
    MidiReport report;
    ASSERT_TRUE(Import(*file, song, report).ok());
    EXPECT_EQ(report.riff, file == &riff);
    EXPECT_TRUE(report.smpte);
    EXPECT_EQ(report.notes, 2u);
    EXPECT_EQ(Keys(song), (std::vector<std::string>{
                              "on 1 at 0", "on 2 at 0", "off 1 at 140",
                              "off 2 at 140"}));
    EXPECT_EQ(SampleCount(song), 140u);
  }
}

TEST(MidiReader, PlaysFormat2SequencesOneAfterAnother) {
  // Two sequences of one note each, a quarter note (0.5 s) long.
  Bytes seq = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
  Bytes file = Join<uint8_t>({Header(2), Chunk("MTrk", Join<uint8_t>({seq, kEnd})),
                              Chunk("MTrk", Join<uint8_t>({seq, kEnd}))});
  Song song;
  MidiReport report;
  ASSERT_TRUE(Import(file, song, report).ok());
  EXPECT_EQ(report.format, 2u);
  // The first voice ends as the second sequence starts, so that sequence
  // takes a free voice; key-offs come last in their instant.
  EXPECT_EQ(Keys(song), (std::vector<std::string>{"on 1 at 0", "on 2 at 280",
                                                  "off 1 at 280", "off 2 at 560"}));
}

TEST(MidiReader, TempoChangesOnAnyTrackApplyToAll) {
  // Track 1 halves the quarter at tick 96; track 2's note-off at tick 192
  // then comes at 0.5 + 0.25 s.
  Bytes tempo = {0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};  // 250000
  Bytes notes = {0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0};
  Bytes file = Join<uint8_t>({Header(1), Chunk("MTrk", Join<uint8_t>({tempo, kEnd})),
                              Chunk("MTrk", Join<uint8_t>({notes, kEnd}))});
  Song song;
  MidiReport report;
  ASSERT_TRUE(Import(file, song, report, 1000).ok());
  EXPECT_EQ(Keys(song), (std::vector<std::string>{"on 1 at 0", "off 1 at 750"}));
}

// The nothing-lost rule: no voice is keyed off and on in one instant.
TEST(MidiVoices, NeverReleaseAndStrikeAVoiceInOneInstant) {
  // Nine notes struck at once on eight voices, then one a tick later and
  // one two ticks later (at 1000 Hz and 1000 ticks a second); at 7 the
  // stolen note's end, and a note struck and ended in one instant.
  Bytes chord;
  for (int i = 0; i < 9; ++i) chord = Join<uint8_t>({chord, {0x00, 0x90, uint8_t(50 + i), 100}});
  Bytes later = {0x01, 0x90, 70, 100, 0x01, 0x90, 71, 100,
                 // a note struck and ended in one instant
                 0x05, 0x80, 50, 0, 0x00, 0x90, 72, 100, 0x00, 0x80, 72, 0};
  Song song;
  MidiReport report;
  ASSERT_TRUE(Import(Midi(Join<uint8_t>({chord, later}), 0xE728), song, report,
                     1000)
                  .ok());
  EXPECT_EQ(report.dropped, 2u);  // the ninth of the chord, and the note at 1
  EXPECT_EQ(report.stolen, 2u);   // at 2 and 7, from the oldest notes
  std::vector<std::string> keys = Keys(song);
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 8, keys.end()),
            (std::vector<std::string>{"off 1 at 1", "on 1 at 2", "off 2 at 6",
                                      "on 2 at 7", "off 1 at 7", "off 3 at 7",
                                      "off 4 at 7", "off 5 at 7", "off 6 at 7",
                                      "off 7 at 7", "off 8 at 7", "off 2 at 8"}));
}

TEST(MidiPitch, FollowsTheOpl2Table) {
  // Standard tuning's note 69 (440 Hz) is 4/580; DMX note n is its n + 12.
  struct Case {
    double hertz;
    int block, fNumber;
  } cases[] = {{440, 4, 580}, {880, 5, 580}, {8.1758, 0, 172}, {6300, 7, 1023}};
  for (const Case& c : cases) {
    OplPitch pitch = PitchOfFrequency(c.hertz);
    EXPECT_EQ(pitch.block, c.block) << c.hertz;
    EXPECT_EQ(pitch.fNumber, c.fNumber) << c.hertz;
  }
  EXPECT_NEAR(DmxFrequency(69), 880, 1e-9);
  EXPECT_EQ(FoldNote(-1), 11);
  EXPECT_EQ(FoldNote(100), 88);
}

TEST(MidiBank, ReadsAnOp2BankOrAWadLumpAndRefusesOthers) {
  const InstrumentBank& bank = DefaultBank();
  EXPECT_EQ(bank.instruments[0].voices[0].noteOffset, 0);
  EXPECT_EQ(bank.instruments[3].flags & kDoubleVoice, kDoubleVoice);
  EXPECT_EQ(bank.instruments[128].flags & kFixedPitch, kFixedPitch);
  Bytes op2(8 + 175 * 36, 0);
  std::copy_n("#OPL_II#", 8, op2.begin());
  op2[8 + 36 * 5 + 18] = 0xF4;  // program 5's offset: -12
  op2[8 + 36 * 5 + 19] = 0xFF;
  Bytes wad = Join<uint8_t>({{'P', 'W', 'A', 'D', 1, 0, 0, 0, 12, 0, 0, 0},
                             {28, 0, 0, 0, 0, 0, 0, 0},  // lump after the entry
                             {'G', 'E', 'N', 'M', 'I', 'D', 'I', 0}, op2});
  wad[16] = uint8_t(op2.size());
  wad[17] = uint8_t(op2.size() >> 8);
  InstrumentBank read;
  for (const Bytes* file : {&op2, &wad}) {
    ASSERT_TRUE(ReadInstrumentBank(file->data(), file->size(), read));
    EXPECT_EQ(read.instruments[5].voices[0].noteOffset, -12);
  }
  // Each refused for its own fault, the rest of the file being sound.
  Bytes badMagic = op2;
  badMagic[7] = '!';
  Bytes otherLump = wad;
  otherLump[23] = 'X';  // GENMIDX
  Bytes lumpPast = wad;
  lumpPast[17] = 0xFF;  // its length
  Bytes lumpAfter = wad;
  lumpAfter[13] = 0xFF;  // its offset
  Bytes directoryPast = wad;
  directoryPast[9] = 0xFF;
  Bytes tooManyEntries = wad;
  tooManyEntries[6] = 1;  // 65536 entries
  const std::pair<const char*, Bytes> refused[] = {
      {"an OP2 bank one byte short", Bytes(op2.begin(), op2.end() - 1)},
      {"an OP2 bank without its magic", badMagic},
      {"a WAD without a GENMIDI lump", otherLump},
      {"a GENMIDI lump past the end", lumpPast},
      {"a GENMIDI lump starting past the end", lumpAfter},
      {"a WAD directory past the end", directoryPast},
      {"a WAD directory of more entries than it holds", tooManyEntries},
      {"a GENMIDI lump that is no bank",
       Bytes(wad.begin(), wad.begin() + 28 + 8)},
  };
  for (const auto& [name, file] : refused)
    EXPECT_FALSE(ReadInstrumentBank(file.data(), file.size(), read)) << name;
}

}  // namespace
