// The songs of the shared game archives played through AdPlug: each read
// out plays as its chunk does, and each crushed in place plays as before.

#include <gtest/gtest.h>

#include "archives/audio_archive.h"
#include "archives/packed_archive.h"
#include "tests/adplug/adplug_run.h"

namespace {

struct Game {
  const char* folder;
  const char* data;
  const char* head;
  const char* dictionary;  // "" for a pair
};

const Game kGames[] = {
    {"wolf3d-wl1", "AUDIOT.WL1", "AUDIOHED.WL1", ""},
    {"spear-sdm", "audiot.sdm", "audiohed.sdm", ""},
    {"blakestone-bs1", "AUDIOT.BS1", "AUDIOHED.BS1", ""},
    {"keen4", "AUDIO.CK4", "AUDIOHHD.CK4", "AUDIODCT.CK4"},
};

AudioArchive Chunks(const std::string& dir, const Game& g) {
  AudioArchive a;
  Bytes head = ReadFile(dir + "/" + g.head), data = ReadFile(dir + "/" + g.data);
  if (*g.dictionary != '\0') {
    EXPECT_TRUE(UnpackAudioArchive(head, ReadFile(dir + "/" + g.dictionary),
                                   data, a).ok());
  } else {
    EXPECT_TRUE(SplitAudioArchive(head, data, a).ok());
    EXPECT_TRUE(FindSections(a).ok());
  }
  return a;
}

// AdPlug picks the rate from the name: .wlf for 700 Hz, .imf for 560 Hz.
std::string SongName(const AudioArchive& a, const std::string& stem) {
  return stem + (a.rate == kArchiveRate ? ".wlf" : ".imf");
}

TEST(AdPlugArchives, EverySongReadOutPlaysAsItsChunk) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    AudioArchive a = Chunks(dir.path(), g);
    for (size_t c = FirstSongChunk(a); c < a.chunks.size(); ++c) {
      SongSlot slot;
      ASSERT_TRUE(DescribeSongChunk(a, c, slot).ok());
      if (slot.placeholder) continue;
      SCOPED_TRACE(c);
      std::string chunk = dir.File(SongName(a, "chunk"));
      std::string out = dir.File(SongName(a, "out"));
      WriteFile(chunk, a.chunks[c]);
      std::string number = std::to_string(c - FirstSongChunk(a));
      ASSERT_EQ("", RunQuillbarrow(g.data, out, {"/song", number, "/keepall"}, dir));
      EXPECT_EQ("", PlayAlike(chunk, out, kStrict));
    }
  }
}

TEST(AdPlugArchives, EverySongCrushedInPlacePlaysAsBefore) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    if (*g.dictionary != '\0') continue;  // never written
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    AudioArchive before = Chunks(dir.path(), g);
    ASSERT_EQ("", RunQuillbarrow(g.data, g.data, {"/song", "all"}, dir));
    AudioArchive after = Chunks(dir.path(), g);
    for (size_t c = FirstSongChunk(before); c < before.chunks.size(); ++c) {
      SongSlot slot;
      ASSERT_TRUE(DescribeSongChunk(before, c, slot).ok());
      if (slot.placeholder) continue;
      SCOPED_TRACE(c);
      std::string old = dir.File(SongName(before, "old"));
      std::string now = dir.File(SongName(before, "new"));
      WriteFile(old, before.chunks[c]);
      WriteFile(now, after.chunks[c]);
      EXPECT_EQ("", PlayAlike(old, now, kWithoutFirstVoice));
    }
  }
}

}  // namespace
