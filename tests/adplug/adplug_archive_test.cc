// The songs of the shared game archives played through AdPlug: each read
// out plays as its chunk does, and each crushed in place plays as before.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archives/audio_archive.h"
#include "archives/packed_archive.h"
#include "tests/adplug/adplug_run.h"

namespace {

// One archive under test: its folder and the bare file names inside it, which the tool is also
// given because it runs in the copied folder.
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

// Reads the archive from disk anew on each call, so a test can take one copy before the tool runs
// and one after. Failures are noted with EXPECT because ASSERT cannot be used in a function that
// returns a value.
AudioArchive Chunks(const std::string& dir, const Game& g) {
  AudioArchive a;
  Bytes head = ReadFile(dir + "/" + g.head), data = ReadFile(dir + "/" + g.data);
  if (*g.dictionary != '\0') {
    EXPECT_TRUE(UnpackAudioArchive(head, ReadFile(dir + "/" + g.dictionary),
                                   data, a).ok());
  } else {
    // A pair is only split here, so its sections must be found as a second step before the song
    // chunks can be located.
    EXPECT_TRUE(SplitAudioArchive(head, data, a).ok());
    EXPECT_TRUE(FindSections(a).ok());
  }
  return a;
}

// AdPlug picks the rate from the name: .wlf for 700 Hz, .imf for 560 Hz.
std::string SongName(const AudioArchive& a, const std::string& stem) {
  return stem + (a.rate == kArchiveRate ? ".wlf" : ".imf");
}

struct SongChunk {
  size_t chunk;
  SongSlot slot;
  std::string number;  // the song's number, as /song takes it
};

// The chunks of `a` that hold a song, placeholders left out.
void ListSongChunks(const AudioArchive& a, std::vector<SongChunk>& songs) {
  for (size_t c = FirstSongChunk(a); c < a.chunks.size(); ++c) {
    SongChunk song{c, SongSlot(), std::to_string(c - FirstSongChunk(a))};
    ASSERT_TRUE(DescribeSongChunk(a, c, song.slot).ok()) << c;
    if (!song.slot.placeholder) songs.push_back(song);
  }
}

TEST(AdPlugArchives, EverySongReadOutPlaysAsItsChunk) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    AudioArchive a = Chunks(dir.path(), g);
    std::vector<SongChunk> songs;
    ASSERT_NO_FATAL_FAILURE(ListSongChunks(a, songs));
    for (const SongChunk& song : songs) {
      SCOPED_TRACE(song.chunk);
      std::string chunk = dir.File(SongName(a, "chunk"));
      std::string out = dir.File(SongName(a, "out"));
      WriteFile(chunk, a.chunks[song.chunk]);
      ASSERT_EQ("", RunQuillbarrow(g.data, out,
                                   {"/song", song.number, "/keepall"}, dir));
      EXPECT_EQ("", PlayAlike(chunk, out, kStrict));
    }
  }
}

// What a user does to listen to a game's songs: each taken out with the
// default passes, alone or all into a folder, loads in AdPlug as written,
// as adplay loads it, and plays as its chunk does but for the first channel.
TEST(AdPlugArchives, EverySongTakenOutPlaysAsWritten) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    ASSERT_EQ(0, mkdir(dir.File("songs").c_str(), 0777));
    ASSERT_EQ("", RunQuillbarrow(g.data, "songs", {"/song", "all"}, dir));
    AudioArchive a = Chunks(dir.path(), g);
    // By the number in front of each name, "03-GETTHEM.wlf".
    std::map<int, Bytes> all;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("songs")))
      all[std::stoi(e.path().filename().string())] = ReadFile(e.path().string());
    std::vector<SongChunk> songs;
    ASSERT_NO_FATAL_FAILURE(ListSongChunks(a, songs));
    for (const SongChunk& song : songs) {
      SCOPED_TRACE(song.chunk);
      std::string chunk = dir.File(SongName(a, "chunk"));
      std::string out = dir.File(SongName(a, "out"));
      WriteFile(chunk, a.chunks[song.chunk]);
      ASSERT_EQ("", RunQuillbarrow(g.data, out, {"/song", song.number}, dir));
      EXPECT_TRUE(AdPlugLoadsAsIs(ReadFile(out), out));
      EXPECT_EQ("", PlayAlike(chunk, out, kWithoutFirstVoice));
      EXPECT_EQ(ReadFile(out), all[std::stoi(song.number)]);
    }
  }
}

// With /keepall, what is taken out is the chunk as the archive holds it,
// or the song alone when nothing follows it there.
TEST(AdPlugArchives, EverySongTakenOutWithKeepAllIsItsChunk) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    AudioArchive a = Chunks(dir.path(), g);
    std::vector<SongChunk> songs;
    ASSERT_NO_FATAL_FAILURE(ListSongChunks(a, songs));
    for (const SongChunk& song : songs) {
      SCOPED_TRACE(song.chunk);
      std::string out = dir.File(SongName(a, "out"));
      ASSERT_EQ("", RunQuillbarrow(g.data, out,
                                   {"/song", song.number, "/keepall"}, dir));
      const Bytes& chunk = a.chunks[song.chunk];
      bool alone = chunk.size() == kSongLengthSize + song.slot.length;
      EXPECT_EQ(alone ? Bytes(chunk.begin() + kSongLengthSize, chunk.end())
                      : chunk,
                ReadFile(out));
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
    std::vector<SongChunk> songs;
    ASSERT_NO_FATAL_FAILURE(ListSongChunks(before, songs));
    for (const SongChunk& song : songs) {
      SCOPED_TRACE(song.chunk);
      std::string old = dir.File(SongName(before, "old"));
      std::string now = dir.File(SongName(before, "new"));
      WriteFile(old, before.chunks[song.chunk]);
      WriteFile(now, after.chunks[song.chunk]);
      EXPECT_EQ("", PlayAlike(old, now, kWithoutFirstVoice));
    }
  }
}

}  // namespace
