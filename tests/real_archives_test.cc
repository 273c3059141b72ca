// The shared game archives: what the listing says of each, crushing every
// song in place, and a capture put in and read back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "archives/audio_archive.h"
#include "archives/packed_archive.h"
#include "passes/remove_in_one_walk.h"
#include "song/bytes.h"
#include "song/song.h"
#include "tests/run_tool.h"

namespace {

// `sounds` is the count of one kind of sound, and an archive holds three runs of that size before
// its song slots. So chunks = 3 * sounds + slots, as in 3 * 87 + 27 = 288. `music` counts the
// slots that are not placeholders.
struct Game {
  const char* folder;
  const char* data;
  const char* head;
  size_t chunks, sounds, slots, music;
};

// As the archives' layout notes have them.
const Game kGames[] = {
    {"wolf3d-wl1", "AUDIOT.WL1", "AUDIOHED.WL1", 288, 87, 27, 11},
    {"spear-sdm", "audiot.sdm", "audiohed.sdm", 267, 81, 24, 6},
    {"blakestone-bs1", "AUDIOT.BS1", "AUDIOHED.BS1", 319, 100, 19, 19},
    {"keen4", "AUDIO.CK4", "AUDIOHHD.CK4", 162, 52, 6, 6},
};

// True for an archive whose head and data are separate files the tool can rewrite. The packed one
// is told by its data file's name; its songs run at 560 Hz, the others' at 700 Hz.
bool IsPair(const Game& g) { return std::string(g.data) != "AUDIO.CK4"; }

// Returns the first line that begins with `start`, without its line break, or "" if there is none.
// The leading "\n" in the search keeps out matches in mid-line, and also the very first line of
// the output. A last line without a break is returned whole, since substr stops at the end of the
// text.
std::string Line(const std::string& out, const std::string& start) {
  size_t at = out.find("\n" + start);
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST(RealArchives, ListingsMatchTheLayout) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    ToolResult list = RunTool({g.data, "/list"}, dir.path());
    ASSERT_EQ(0, list.status) << list.out;
    // The runs follow one another: with 87 sounds, PC speaker is 0 to 86, AdLib 87 to 173,
    // digitized 174 to 260, and songs start at 261.
    size_t n = g.sounds, first = 3 * g.sounds;
    char want[256];
    std::snprintf(want, sizeof want, ": %zu chunks, songs at %d Hz", g.chunks,
                  IsPair(g) ? 700 : 560);
    EXPECT_NE(std::string::npos, list.out.find(want));
    std::snprintf(want, sizeof want,
                  "Sounds: %zu PC speaker (chunks 0 to %zu), %zu AdLib (chunks "
                  "%zu to %zu), %zu digitized slots (chunks %zu to %zu, 0 in "
                  "use)", n, n - 1, n, n, 2 * n - 1, n, 2 * n, 3 * n - 1);
    EXPECT_EQ(want, Line(list.out, "Sounds:"));
    std::snprintf(want, sizeof want,
                  "Songs: %zu slots (chunks %zu to %zu), %zu with music, %zu "
                  "placeholders", g.slots, first, g.chunks - 1, g.music,
                  g.slots - g.music);
    EXPECT_EQ(want, Line(list.out, "Songs:"));
  }
}

// Only for archives with a head file beside the data. FindSections works on the chunks that the
// split has just filled in, so it comes second.
AudioArchive Split(const std::string& dir, const Game& g) {
  AudioArchive archive;
  EXPECT_TRUE(SplitAudioArchive(ReadFile(dir + "/" + g.head),
                                ReadFile(dir + "/" + g.data), archive).ok());
  EXPECT_TRUE(FindSections(archive).ok());
  return archive;
}

// Every sound stays as it was, and each song chunk as the game reads it:
// its length, its tag with the last word L + 2.
TEST(RealArchives, CrushingEverySongInPlaceKeepsWhatTheGameReads) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    // The tool refuses to write a packed archive, which APackedArchiveIsNeverWritten covers.
    if (!IsPair(g)) continue;
    SCOPED_TRACE(g.folder);
    TempDir dir;
    ASSERT_TRUE(CopyArchive(g.folder, dir.path()));
    // Read before the run, which overwrites the same data file. The size below is taken early for
    // the same reason.
    AudioArchive before = Split(dir.path(), g);
    size_t size = ReadFile(dir.File(g.data)).size();
    ToolResult run = RunTool({g.data, g.data, "/song", "all"}, dir.path());
    ASSERT_EQ(0, run.status) << run.out;
    AudioArchive after = Split(dir.path(), g);
    // The loops below index both archives with the same chunk number.
    ASSERT_EQ(before.chunks.size(), after.chunks.size());
    for (size_t c = 0; c < FirstSongChunk(before); ++c)
      EXPECT_EQ(before.chunks[c], after.chunks[c]) << "sound chunk " << c;
    for (size_t c = FirstSongChunk(before); c < before.chunks.size(); ++c) {
      SCOPED_TRACE(c);
      SongSlot old, now;
      ASSERT_TRUE(DescribeSongChunk(before, c, old).ok());
      ASSERT_TRUE(DescribeSongChunk(after, c, now).ok());
      EXPECT_EQ(old.name, now.name);
      EXPECT_EQ(old.placeholder, now.placeholder);
      const Bytes& chunk = after.chunks[c];
      // A placeholder holds no music to crush, so it must come through byte for byte.
      if (now.placeholder) {
        EXPECT_EQ(before.chunks[c], chunk);
        continue;
      }
      EXPECT_LE(now.length, old.length);
      // A song chunk is a 2-byte length, that many bytes of song, then the tag. This has to hold
      // before the checks below count back from the chunk's end.
      ASSERT_EQ(2 + now.length + kTagSize, chunk.size());
      // The tag's last word follows the new length: a song crushed to 100 bytes must end in 102.
      EXPECT_EQ(now.length + 2, ReadU16LE(chunk.data() + chunk.size() - 2));
      // The tag but its last word is as it was.
      EXPECT_EQ(Bytes(before.chunks[c].end() - kTagSize, before.chunks[c].end() - 2),
                Bytes(chunk.end() - kTagSize, chunk.end() - 2));
    }
    size_t crushed = ReadFile(dir.File(g.data)).size();
    std::printf("%s: %zu bytes, %zu after crushing every song in place (%zu "
                "saved)\n", g.data, size, crushed, size - crushed);
  }
}

TEST(RealArchives, ACaptureInAGameReadsBackAsItsImport) {
  REQUIRE_REAL_ARCHIVES();
  REQUIRE_REAL_CAPTURES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("wolf3d-wl1", dir.path()));
  std::string capture = CapturesDir() + "/dro_v2.dro";
  ASSERT_EQ(0, RunTool({capture, "AUDIOT.WL1", "/song", "0"}, dir.path()).status);
  // Taken out with "/keepall", so that this second pass drops no writes itself and the file shows
  // what the archive stores. "/nochunk" is given for both .wlf outputs, so that they can be
  // compared byte for byte.
  ASSERT_EQ(0, RunTool({"AUDIOT.WL1", "back.wlf", "/song", "0", "/keepall", "/nochunk"},
                       dir.path()).status);
  // The archive's rate, 700 Hz, is the rate of a .wlf output.
  ASSERT_EQ(0, RunTool({capture, "import.wlf", "/nochunk"}, dir.path()).status);
  EXPECT_EQ(ReadFile(dir.File("import.wlf")), ReadFile(dir.File("back.wlf")));
  ToolResult list = RunTool({"AUDIOT.WL1", "/list"}, dir.path());
  // The slot now goes by the capture's file name in capitals. The blanks around it make this match
  // the whole name, not part of a longer one.
  EXPECT_NE(std::string::npos, list.out.find("  DRO_V2  "));
}

// The size of chunk `c` as the head's offsets give it.
uint32_t ChunkBytes(const Bytes& head, size_t c) {
  return ReadU32LE(&head[4 * (c + 1)]) - ReadU32LE(&head[4 * c]);
}

// A MIDI file put in a placeholder slot: /list shows it under its name, at
// the size the head gives, with the Commands and seconds of its import at
// the archive's rate; taken back out it is that import, byte for byte.
TEST(RealArchives, AMidiSongInAGameListsAndReadsBackAsItsImport) {
  REQUIRE_REAL_ARCHIVES();
  REQUIRE_REAL_MIDI();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("wolf3d-wl1", dir.path()));
  std::string midi = MidiDir() + "/D_VICTOR.mid";
  ASSERT_EQ(0, RunTool({midi, "AUDIOT.WL1", "/song", "1"}, dir.path()).status);
  ASSERT_EQ(0, RunTool({"AUDIOT.WL1", "back.wlf", "/song", "1", "/keepall",
                        "/nochunk"}, dir.path()).status);
  ASSERT_EQ(0, RunTool({midi, "import.wlf", "/nochunk"}, dir.path()).status);
  Bytes import = ReadFile(dir.File("import.wlf"));
  EXPECT_EQ(import, ReadFile(dir.File("back.wlf")));

  ToolResult list = RunTool({"AUDIOT.WL1", "/list"}, dir.path());
  std::string line = Line(list.out, "   1  ");
  std::istringstream fields(line);
  size_t song = 0, chunk = 0, bytes = 0, commands = 0;
  std::string seconds, name, placeholder, fits;
  fields >> song >> chunk >> bytes >> commands >> seconds >> name >>
      placeholder >> fits;
  Song imported;
  imported.bytes = import;
  char want[32];
  std::snprintf(want, sizeof want, "%.2f", SampleCount(imported) / 700.0);
  EXPECT_EQ(262u, chunk) << line;
  EXPECT_EQ(ChunkBytes(ReadFile(dir.File("AUDIOHED.WL1")), chunk), bytes);
  EXPECT_EQ(import.size() / kCommandSize, commands);
  EXPECT_EQ(want, seconds);
  EXPECT_EQ("D_VICTOR", name);
  EXPECT_EQ("no", placeholder);
  EXPECT_EQ("yes", fits);
  std::printf("%s\n", line.c_str());
}

// A MIDI song too long for a chunk is refused as any song is, with the
// seconds that would fit, and the archive is left as it was.
TEST(RealArchives, AMidiSongTooLargeForAChunkLeavesTheGameAsItWas) {
  REQUIRE_REAL_ARCHIVES();
  REQUIRE_REAL_MIDI();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("wolf3d-wl1", dir.path()));
  Bytes before = ReadFile(dir.File("AUDIOT.WL1"));
  ToolResult run = RunTool({MidiDir() + "/D_E2M2.mid", "AUDIOT.WL1", "/song", "1"},
                           dir.path());
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos,
            run.out.find("ERROR: song chunk 262 of AUDIOT.WL1 would take "))
      << run.out;
  EXPECT_NE(std::string::npos, run.out.find(": 139 of its 330 s fit, and "));
  EXPECT_EQ(before, ReadFile(dir.File("AUDIOT.WL1")));
}

// Keen 4 coded back: unchanged, byte for byte; with every song crushed,
// each chunk read back as put in, its dictionary kept.
TEST(RealArchives, APackedArchiveCodedBackReadsAsItWasPut) {
  REQUIRE_REAL_ARCHIVES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("keen4", dir.path()));
  ArchiveFiles old{ReadFile(dir.File("AUDIOHHD.CK4")),
                  ReadFile(dir.File("AUDIODCT.CK4")),
                  ReadFile(dir.File("AUDIO.CK4"))}, out;
  AudioArchive archive;
  ASSERT_TRUE(UnpackAudioArchive(old.head, old.dictionary, old.data, archive).ok());
  ASSERT_TRUE(RepackAudioArchive(archive, old, out).ok());
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_EQ(old.head, out.head);
  EXPECT_EQ(old.data, out.data);
  for (size_t c = FirstSongChunk(archive); c < archive.chunks.size(); ++c) {
    Song song;
    ASSERT_TRUE(ReadArchiveSong(archive, c, song).ok());
    RemoveInOneWalk(song, RemovalSet().set(), kRemovalTileCommands, nullptr);
    ASSERT_TRUE(PutArchiveSong(archive, c, song, "").ok());
  }
  ASSERT_TRUE(RepackAudioArchive(archive, old, out).ok());
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_LT(out.data.size(), old.data.size());
  AudioArchive back;
  ASSERT_TRUE(UnpackAudioArchive(out.head, out.dictionary, out.data, back).ok());
  EXPECT_EQ(archive.chunks, back.chunks);
  EXPECT_EQ(archive.soundCount, back.soundCount);
  std::printf("AUDIO.CK4: %zu bytes, %zu with every song crushed\n",
              old.data.size(), out.data.size());
}

TEST(RealArchives, APackedArchiveIsWrittenOnlyWithExternal) {
  REQUIRE_REAL_ARCHIVES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("keen4", dir.path()));
  Bytes data = ReadFile(dir.File("AUDIO.CK4"));
  WriteFile(dir.File("song.imf"), Bytes{0, 0, 0, 0, 0xA1, 0x10, 5, 0});
  ToolResult out = RunTool({"song.imf", "AUDIO.CK4", "/song", "0"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "ERROR: AUDIO.CK4 is a packed audio archive, whose head and "
                "dictionary the unmodified game reads from its executable, not "
                "from AUDIOHHD.CK4 and AUDIODCT.CK4: give /external if the "
                "game loads those files (a patched executable, as mods ship), "
                "or take the songs out into files instead\n",
            out.out);
  EXPECT_EQ(1, out.status);
  EXPECT_EQ(data, ReadFile(dir.File("AUDIO.CK4")));
}

// The options that let a run write the archive of `g`.
std::vector<std::string> Writing(const Game& g, std::vector<std::string> args) {
  if (!IsPair(g)) args.push_back("/external");
  return args;
}

std::vector<std::string> FilesOf(const Game& g) {
  std::vector<std::string> files = {g.data, g.head};
  if (!IsPair(g)) files.push_back("AUDIODCT.CK4");
  return files;
}

// Every song taken out into a folder and the folder put back: the archive
// comes back byte for byte, names and tags included; with every song
// crushed on the way out, it comes back as "/song all" crushes it in place.
TEST(RealArchives, EverySongOutAndBackIsTheArchiveByteForByte) {
  REQUIRE_REAL_ARCHIVES();
  for (const Game& g : kGames) {
    SCOPED_TRACE(g.folder);
    TempDir kept, crushed, inPlace;
    for (const TempDir* dir : {&kept, &crushed, &inPlace})
      ASSERT_TRUE(CopyArchive(g.folder, dir->path()));
    mkdir(kept.File("songs").c_str(), 0777);
    mkdir(crushed.File("songs").c_str(), 0777);
    ASSERT_EQ(0, RunTool({g.data, "songs", "/song", "all", "/keepall"},
                         kept.path()).status);
    ASSERT_EQ(0, RunTool({g.data, "songs", "/song", "all"}, crushed.path()).status);
    ASSERT_EQ(0, RunTool(Writing(g, {g.data, g.data, "/song", "all"}),
                         inPlace.path()).status);
    for (const TempDir* dir : {&kept, &crushed}) {
      ToolResult back = RunTool(
          Writing(g, {"songs", g.data, "/song", "all", "/keepall"}), dir->path());
      ASSERT_EQ(0, back.status) << back.out;
    }
    for (const std::string& file : FilesOf(g)) {
      SCOPED_TRACE(file);
      EXPECT_EQ(ReadFile(ArchivesDir() + "/" + g.folder + "/" + file),
                ReadFile(kept.File(file)));
      EXPECT_EQ(ReadFile(inPlace.File(file)), ReadFile(crushed.File(file)));
    }
  }
}

// A song put into Keen 4 reads back, by the tool's own reader, as the song
// put in; every other chunk stays as it was.
TEST(RealArchives, ASongPutIntoKeenReadsBackAndTheRestStays) {
  REQUIRE_REAL_ARCHIVES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("keen4", dir.path()));
  const Game& keen = kGames[3];
  auto unpack = [&](AudioArchive& archive) {
    return UnpackAudioArchive(ReadFile(dir.File("AUDIOHHD.CK4")),
                              ReadFile(dir.File("AUDIODCT.CK4")),
                              ReadFile(dir.File("AUDIO.CK4")), archive).ok();
  };
  AudioArchive before, after;
  ASSERT_TRUE(unpack(before));
  Bytes commands = CommandBytes({{0, 0, 0}, {0xA3, 0xFE, 3}, {0xB3, 0x3F, 560}});
  WriteFile(dir.File("new.imf"), commands);
  ToolResult put = RunTool(Writing(keen, {"new.imf", "AUDIO.CK4", "/song", "2",
                                          "/keepall"}), dir.path());
  ASSERT_EQ(0, put.status) << put.out;
  ASSERT_TRUE(unpack(after));
  ASSERT_EQ(before.chunks.size(), after.chunks.size());
  for (size_t c = 0; c < before.chunks.size(); ++c) {
    if (c == 158) continue;
    EXPECT_EQ(before.chunks[c], after.chunks[c]) << "chunk " << c;
  }
  Song song;
  ASSERT_TRUE(ReadArchiveSong(after, 158, song).ok());
  EXPECT_EQ(commands, song.bytes);
  ASSERT_EQ(0, RunTool({"AUDIO.CK4", "back.imf", "/song", "2", "/keepall",
                        "/nochunk"}, dir.path()).status);
  EXPECT_EQ(commands, ReadFile(dir.File("back.imf")));
}

}  // namespace
