// Every real MIDI song, imported by the tool in the default run into an
// .imf (560 Hz) and a .wlf (700 Hz), plays in AdPlug's IMF player to its
// end: for as long as the song's waits add up to, with every write to the
// key registers the song holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/adplug/adplug_run.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

namespace {

constexpr size_t kCommandBytes = 4;
constexpr uint8_t kFirstKeyRegister = 0xB0;
constexpr uint8_t kLastKeyRegister = 0xB8;
constexpr uint8_t kRhythmRegister = 0xBD;

// What the song file says of itself, read here rather than by the tool.
struct SongFacts {
  uint64_t ticks = 0;      // its waits added up
  size_t keyWrites = 0;    // writes to 0xB0-0xB8 and 0xBD
};

SongFacts FactsOf(const Bytes& file) {
  // Plain data, or a chunk after its 16-bit length.
  size_t at = 0, end = file.size();
  if (file.size() >= 2 && (file[0] | file[1]) != 0) {
    at = 2;
    end = std::min(end, 2 + size_t{file[0]} + size_t{file[1]} * 256);
  }
  SongFacts facts;
  for (; at + kCommandBytes <= end; at += kCommandBytes) {
    uint8_t reg = file[at];
    if ((reg >= kFirstKeyRegister && reg <= kLastKeyRegister) ||
        reg == kRhythmRegister)
      ++facts.keyWrites;
    facts.ticks += file[at + 2] | file[at + 3] << 8;
  }
  return facts;
}

size_t KeyWritesPlayed(const Timeline& played) {
  size_t count = 0;
  for (const Instant& instant : played.instants)
    count += instant.keyWrites.size();
  return count;
}

}  // namespace

TEST(MidiTest, EveryImportedSongPlaysInAdPlugToItsEnd) {
  REQUIRE_REAL_MIDI();
  for (const std::string& midi : RealMidiSongs()) {
    for (const char* name : {"song.imf", "song.wlf"}) {
      SCOPED_TRACE(BaseName(midi) + " as " + name);
      TempDir dir;
      std::string out = dir.File(name);
      ASSERT_EQ("", RunQuillbarrow(midi, out, {}, dir));
      SongFacts facts = FactsOf(ReadFile(out));
      Timeline played;
      ASSERT_EQ("", RecordTimelineFile(out, played));
      EXPECT_EQ(facts.ticks, played.length);
      EXPECT_EQ(facts.keyWrites, KeyWritesPlayed(played));
      std::printf("%-12s %s at %u Hz: %7.1f s, %6zu key writes, %s\n",
                  BaseName(midi).c_str(), name, played.rate,
                  double(played.length) / played.rate, facts.keyWrites,
                  facts.ticks == played.length ? "played to its end"
                                               : "CUT SHORT");
    }
  }
}
