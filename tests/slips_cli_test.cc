// The slips a modder makes with a game's files, each a row: a song written
// over a file that is no song, anything put into a game as a song, a song
// whose rate changes between the two sides, and the messages that must
// lead to the right command. Each row checks the standard output, the
// status and that every file but those the run writes is as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "forms/chunk.h"
#include "passes/convert_rate.h"
#include "tests/archive_files.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

const Bytes kDroStart = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
const Bytes kMidi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
const Bytes kRmid = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};
const Bytes kGzip = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
const Bytes kVgm = {'V', 'g', 'm', ' ', 0, 0, 0, 0};

Bytes Text() {
  std::string text = "# Notes\n\nThe modder's notes on the songs, as text.\n";
  return Bytes(text.begin(), text.end());
}

// Bytes as random as a binary of another kind.
Bytes Garbage() {
  Bytes bytes(1024);
  uint32_t x = 2027;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  return bytes;
}

// A song longer than a chunk holds: 17000 ticks at the archive's 700 Hz.
Bytes LongSong() {
  Commands commands;
  for (int i = 0; i < 17000; ++i)
    commands.push_back({0xA1, static_cast<uint8_t>(0x10 + i % 2), 1});
  return PlainFile(commands);
}

// a.imf: PlainFile puts the empty Command in front.
const Commands kSong = {{0xA3, 0x20, 5}, {0xB3, 0x31, 9}};

// The files every row starts from: the small pair AUDIOT.TST (songs 0
// FIRST, 1 a placeholder, 2 LAST), a packed archive's three names, captures
// and other files, songs named for their rates, and a folder.
void WriteFixture(const TempDir& dir) {
  WritePair(dir.path(), JoinChunks(SmallArchiveChunks()));
  for (const char* name : {"AUDIO.PK", "AUDIOHHD.PK", "AUDIODCT.PK"})
    WriteFile(dir.File(name), {1, 2, 3, 4});
  WriteFile(dir.File("song.dro"), kDroStart);
  WriteFile(dir.File("song.mid"), kMidi);
  WriteFile(dir.File("song.rmi"), kRmid);
  WriteFile(dir.File("song.vgz"), kGzip);
  WriteFile(dir.File("song.vgm"), kVgm);
  WriteFile(dir.File("notes.txt"), Text());
  WriteFile(dir.File("garbage.bin"), Garbage());
  WriteFile(dir.File("long.bin"), LongSong());
  WriteFile(dir.File("a.imf"), PlainFile(kSong));
  ASSERT_EQ(0, mkdir(dir.File("songs").c_str(), 0755));
  ASSERT_EQ(0, mkdir(dir.File("other").c_str(), 0755));
  WritePair(dir.File("other"), JoinChunks(SmallArchiveChunks()));
}

// a.imf packed at 560 Hz, which the tool writes as it reads it back.
void WriteZrt(const TempDir& dir) {
  ToolResult zrt = RunTool({"a.imf", "a560.zrt", "/keepall", "/zrt", "560"},
                           dir.path());
  ASSERT_EQ(0, zrt.status) << zrt.out;
}

// The Commands `commands` retimed from one rate to another, as the tool
// retimes.
Bytes Retimed(const Bytes& commands, uint16_t from, uint16_t to) {
  Song song;
  song.bytes = commands;
  ConvertRate(song, from, to);
  return song.bytes;
}

// What a plain run keeps of `file`: its whole Commands.
Bytes WholeCommands(Bytes file) {
  file.resize(file.size() / kCommandSize * kCommandSize);
  return file;
}

struct Slip {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // standard output after the banner
  int status;
  std::map<std::string, Bytes> written = {};  // what it writes; all else stays
  const char* program = nullptr;         // the name the tool is called by
  std::string err = "";                  // standard error, when checked
};

std::string ArchivePart(const std::string& path, const std::string& what,
                        const std::string& data) {
  return "ERROR: " + path + " is the " + what + " " + data +
         ": to put the song into it, name " + data +
         " with /song <n> (/force writes over it all the same)\n";
}

std::string HoldsNoSong(const std::string& path, const std::string& what) {
  return "ERROR: " + path + " holds " + what +
         ", not a song, which writing over it would lose: the input comes "
         "first (quillbarrow " + path + " <outfile>), and /force writes over "
         "it all the same\n";
}

std::string Retiming(const std::string& in, int from, const std::string& out,
                     int to) {
  return "Converting IMF from " + std::to_string(from) + " Hz (" + in +
         ") to " + std::to_string(to) + " Hz (" + out +
         "), the rates of the two sides; /keeprate keeps its delays as they "
         "are\n";
}

// The pair after song 0 became `commands`, its tag named `name`: the
// slot's tag is kept, with its name and length word changed.
std::map<std::string, Bytes> PairWith(const Bytes& commands,
                                      const std::string& name) {
  std::vector<Bytes> chunks = SmallArchiveChunks();
  Bytes chunk = SongChunk(commands, "FIRST");
  uint8_t* field = chunk.data() + kChunkPrefixSize + commands.size() + 2;
  std::fill(field, field + 16, 0);
  std::copy(name.begin(), name.end(), field);
  chunks[6] = chunk;
  ArchiveBytes pair = JoinChunks(chunks);
  return {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}};
}

// The Commands a ZRT file of a.imf gives back: all but the last wait.
Bytes ZrtSong() {
  Commands commands = kSong;
  commands.back().delay = 0;
  return PlainFile(commands);
}

// The summary after a song of 114 bytes put into slot 0, FIRST, of the
// small pair, as `name`, lasting `seconds`.
std::string SummaryOfSlot0(const std::string& name, const char* seconds) {
  std::string padded = name + std::string(16 - name.size(), ' ');
  return "song  chunk  name              before   after  seconds\n"
         "   0      6  " + padded + "     114     102     " + seconds + "\n"
         "Total: 1 songs, 114 bytes before and 102 after, 12 saved (10.5 %)\n"
         "Song 0 (chunk 6) held FIRST: 114 bytes, 0.03 seconds\n"
         "Its chunk now takes 102 of the 65535 bytes a chunk holds (0.2 % "
         "full)\n";
}

std::vector<Slip> Slips() {
  const std::string loadingA = "Loading IMF song from a.imf\n";
  const std::string intoSlot0 =
      "Writing IMF song to AUDIOT.TST (as chunk 6 of the audio archive)\n";
  Bytes last = LastSongCommands();
  return {
      // 1. A song written over a file that is no song.
      {"the header named as the output",
       {"a.imf", "AUDIOHED.TST"},
       ArchivePart("AUDIOHED.TST", "header of the audio archive", "AUDIOT.TST"),
       1},
      {"a packed archive's head named as the output",
       {"a.imf", "AUDIOHHD.PK"},
       ArchivePart("AUDIOHHD.PK", "header of the packed audio archive",
                   "AUDIO.PK"),
       1},
      {"a packed archive's dictionary named as the output",
       {"a.imf", "AUDIODCT.PK"},
       ArchivePart("AUDIODCT.PK", "dictionary of the packed audio archive",
                   "AUDIO.PK"),
       1},
      {"the data named as the output without /song",
       {"a.imf", "AUDIOT.TST"},
       "ERROR: AUDIOT.TST is an audio archive: name the song to replace with "
       "/song <n>\n",
       1},
      {"the paths swapped: a capture as the output of a song taken out",
       {"AUDIOT.TST", "song.dro", "/song", "0"},
       HoldsNoSong("song.dro", "a DRO capture"), 1},
      {"a VGM file as the output", {"a.imf", "song.vgm"},
       HoldsNoSong("song.vgm", "a VGM file"), 1},
      {"a MIDI file as the output", {"a.imf", "song.mid"},
       HoldsNoSong("song.mid", "a MIDI file"), 1},
      {"a RIFF MIDI file as the output", {"a.imf", "song.rmi"},
       HoldsNoSong("song.rmi", "a MIDI file"), 1},
      {"a gzip stream as the output", {"a.imf", "song.vgz"},
       HoldsNoSong("song.vgz", "a gzip stream"), 1},
      {"/force writes over a capture all the same",
       {"a.imf", "song.dro", "/keepall", "/force"},
       loadingA + "Writing IMF song to song.dro (as plain IMF data)\n", 0,
       {{"song.dro", PlainFile(kSong)}}},
      // 2. Anything put into a game as a song.
      {"text into an archive",
       {"notes.txt", "AUDIOT.TST", "/song", "0"},
       "Loading IMF song from notes.txt\n"
       "ERROR: notes.txt looks like no song: its bytes are printable text; "
       "/force puts it into AUDIOT.TST all the same\n",
       1},
      {"random bytes into an archive",
       {"garbage.bin", "AUDIOT.TST", "/song", "0"},
       "Loading IMF song from garbage.bin\n"
       "ERROR: garbage.bin looks like no song: 128 of its first 256 writes go "
       "to registers the OPL2 lacks; /force puts it into AUDIOT.TST all the "
       "same\n",
       1},
      {"text in a plain run is read with a note",
       {"notes.txt", "out.bin", "/keepall"},
       "Loading IMF song from notes.txt\n"
       "Writing IMF song to out.bin (as plain IMF data)\n",
       0,
       {{"out.bin", WholeCommands(Text())}},
       nullptr,
       "Note: notes.txt looks like no song (its bytes are printable text); it "
       "is read as plain IMF data all the same\n"},
      // 3. Rates carried over.
      {".imf (560 Hz) into a Wolfenstein archive (700 Hz)",
       {"a.imf", "AUDIOT.TST", "/song", "0", "/keepall"},
       loadingA + Retiming("a.imf", 560, "AUDIOT.TST", 700) + intoSlot0 +
           SummaryOfSlot0("A", "0.02"),
       0,
       PairWith(Retimed(PlainFile(kSong), 560, 700), "A")},
      {"/keeprate keeps the delays",
       {"a.imf", "AUDIOT.TST", "/song", "0", "/keepall", "/keeprate"},
       loadingA + intoSlot0 + SummaryOfSlot0("A", "0.02"), 0,
       PairWith(PlainFile(kSong), "A")},
      {"a ZRT file at 560 Hz into an archive",
       {"a560.zrt", "AUDIOT.TST", "/song", "0", "/keepall"},
       "Loading IMF song from a560.zrt\n" +
           Retiming("a560.zrt", 560, "AUDIOT.TST", 700) + intoSlot0 +
           SummaryOfSlot0("A560", "0.01"),
       0, PairWith(Retimed(ZrtSong(), 560, 700), "A560")},
      {"a Wolfenstein song taken out as .imf",
       {"AUDIOT.TST", "out.imf", "/song", "2", "/keepall"},
       "Loading IMF song from AUDIOT.TST, song 2 (chunk 8, LAST)\n" +
           Retiming("AUDIOT.TST", 700, "out.imf", 560) +
           "Writing IMF song to out.imf (as AUDIOT chunk)\n",
       0, {{"out.imf", SongChunk(Retimed(last, 700, 560), "LAST")}}},
      // 4. Messages that mislead.
      {"a missing archive listed", {"AUDIOT.WL6", "/list"},
       "ERROR: could not open AUDIOT.WL6\n", 1, {}, nullptr,
       "quillbarrow: AUDIOT.WL6: No such file or directory\n"},
      {"a song into a missing archive", {"a.imf", "AUDIOT.WL6", "/song", "0"},
       "ERROR: could not open AUDIOT.WL6\n", 1, {}, nullptr,
       "quillbarrow: AUDIOT.WL6: No such file or directory\n"},
      {"/list with /song", {"AUDIOT.TST", "/list", "/song", "0"},
       "ERROR: /list lists every song and writes nothing, so it takes no "
       "/song: to take a song out, name a file for it: quillbarrow AUDIOT.TST "
       "out.imf /song <n>\n",
       1},
      {"a hint names the program as called", {"AUDIOT.TST", "out.bin"},
       "ERROR: AUDIOT.TST is an audio archive: pick one of its songs with "
       "/song <n>, or list them with: qb AUDIOT.TST /list\n",
       1, {}, "qb"},
      {"/song all into a missing folder", {"AUDIOT.TST", "new", "/song", "all"},
       "ERROR: /song all writes every song into a folder, and new does not "
       "exist: make it first (mkdir new), or name an AUDIOT.ext to write a "
       "new pair\n",
       1},
      {"one song into a folder", {"AUDIOT.TST", "songs", "/song", "0"},
       "ERROR: songs is a folder: name a file in it to write the song to "
       "(/song all writes every song of an audio archive into a folder)\n",
       1},
      {"a song too large says what fits, in seconds",
       {"long.bin", "AUDIOT.TST", "/song", "0", "/keepall"},
       "Loading IMF song from long.bin\n"
       "ERROR: song chunk 6 of AUDIOT.TST would take 68094 bytes, more than "
       "the 65535 a chunk holds: 23 of its 24 s fit, and /truncate 0 16359 "
       "keeps that opening\n",
       1},
      {"a placeholder taken out", {"AUDIOT.TST", "empty.bin", "/song", "1"},
       "Loading IMF song from AUDIOT.TST, song 1 (chunk 7, MISSING)\n"
       "ERROR: song 1 (chunk 7) of AUDIOT.TST is a placeholder, a slot with no "
       "music: there is no song to take out\n",
       1},
      {"another archive's placeholder put into a song's slot",
       {"other/AUDIOT.TST", "AUDIOT.TST", "/song", "1", "/to", "0"},
       "Loading IMF song from other/AUDIOT.TST, song 1 (chunk 7, MISSING)\n"
       "ERROR: song 1 (chunk 7) of other/AUDIOT.TST is a placeholder, a slot "
       "with no music: there is no song to take out\n",
       1},
      {"a song taken out is named and keeps its tag",
       {"AUDIOT.TST", "out.bin", "/song", "2", "/keepall"},
       "Loading IMF song from AUDIOT.TST, song 2 (chunk 8, LAST)\n"
       "Writing IMF song to out.bin (as AUDIOT chunk)\n",
       0, {{"out.bin", SongChunk(last, "LAST")}}},
  };
}

// Runs the tool as `program` when given, through a link of that name.
ToolResult RunAs(const char* program, const std::vector<std::string>& args,
                 const TempDir& dir) {
  if (program == nullptr) return RunTool(args, dir.path());
  std::string link = dir.File(program);
  EXPECT_EQ(0, symlink(ToolPath().c_str(), link.c_str()));
  const char* before = std::getenv("QB_TOOL");
  std::string saved = before != nullptr ? before : "";
  setenv("QB_TOOL", link.c_str(), 1);
  ToolResult result = RunTool(args, dir.path());
  if (before != nullptr)
    setenv("QB_TOOL", saved.c_str(), 1);
  else
    unsetenv("QB_TOOL");
  unlink(link.c_str());
  return result;
}

// The files that are not as they should be, one line each.
std::string Differences(const std::map<std::string, Bytes>& want,
                        const std::map<std::string, Bytes>& got) {
  std::string lines;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) lines += name + " is missing\n";
    else if (it->second != bytes) lines += name + " differs\n";
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) lines += name + " was written\n";
  return lines;
}

}  // namespace

TEST(SlipsCli, EachSlipIsCaughtAndEveryFileKept) {
  for (const Slip& slip : Slips()) {
    SCOPED_TRACE(slip.name);
    TempDir dir;
    WriteFixture(dir);
    WriteZrt(dir);
    std::map<std::string, Bytes> want = Snapshot(dir.path());
    for (const auto& [name, bytes] : slip.written) want[name] = bytes;
    ToolResult result = RunAs(slip.program, slip.args, dir);
    EXPECT_EQ(std::string(kBanner) + slip.out, result.out);
    EXPECT_EQ(slip.status, result.status);
    if (!slip.err.empty()) {
      EXPECT_EQ(slip.err, result.err);
    }
    EXPECT_EQ("", Differences(want, Snapshot(dir.path())));
  }
}

// "/list" in front of the archive lists it as after it does.
TEST(SlipsCli, ListFirstListsTheArchive) {
  TempDir dir;
  WriteFixture(dir);
  ToolResult after = RunTool({"AUDIOT.TST", "/list"}, dir.path());
  ToolResult first = RunTool({"/list", "AUDIOT.TST"}, dir.path());
  ASSERT_EQ(0, after.status) << after.out;
  EXPECT_EQ(after.out, first.out);
  EXPECT_EQ(0, first.status);
}

// Keen's first song as Wolfenstein's song 3 in one run, at Keen's speed:
// its delays retimed from 560 to 700 Hz, the Keen archive untouched.
TEST(SlipsCli, AKeenSongBecomesAWolfensteinSongAtItsSpeed) {
  REQUIRE_REAL_ARCHIVES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("keen4", dir.path()));
  ASSERT_TRUE(CopyArchive("wolf3d-wl1", dir.path()));
  ToolResult keen = RunTool(
      {"AUDIO.CK4", "keen.bin", "/song", "0", "/keepall", "/nochunk"},
      dir.path());
  ASSERT_EQ(0, keen.status) << keen.out;
  std::map<std::string, Bytes> before = Snapshot(dir.path());
  ExpectToolRun({"AUDIO.CK4", "AUDIOT.WL1", "/song", "0", "/to", "3",
                 "/keepall"},
                dir.path(),
                "Loading IMF song from AUDIO.CK4, song 0 (chunk 156, no name)\n" +
                    Retiming("AUDIO.CK4", 560, "AUDIOT.WL1", 700) +
                    "Writing IMF song to AUDIOT.WL1 (as chunk 264 of the "
                    "audio archive)\n"
                    "song  chunk  name              before   after  seconds\n"
                    "   3    264  GETTHEM            18734    3822    20.87\n"
                    "Total: 1 songs, 18734 bytes before and 3822 after, 14912 "
                    "saved (79.6 %)\n"
                    "Song 3 (chunk 264) held GETTHEM: 18734 bytes, 80.04 "
                    "seconds\n"
                    "Its chunk now takes 3822 of the 65535 bytes a chunk holds "
                    "(5.8 % full)\n",
                0);
  ToolResult wolf = RunTool({"AUDIOT.WL1", "wolf.bin", "/song", "3",
                             "/keepall", "/nochunk"},
                            dir.path());
  ASSERT_EQ(0, wolf.status) << wolf.out;
  EXPECT_EQ(Retimed(before["keen.bin"], 560, 700),
            ReadFile(dir.File("wolf.bin")));
  for (const char* keenFile : {"AUDIO.CK4", "AUDIOHHD.CK4", "AUDIODCT.CK4"})
    EXPECT_EQ(before[keenFile], ReadFile(dir.File(keenFile))) << keenFile;
}

// No real song, capture or archive's song is taken for no song: each goes
// into Wolfenstein's archive unless it is too large for a chunk, and a plain
// run of each song says nothing on standard error but what it did before.
TEST(SlipsCli, NoRealSongCaptureOrArchiveIsRefused) {
  REQUIRE_REAL_SONGS();
  REQUIRE_REAL_CAPTURES();
  REQUIRE_REAL_ARCHIVES();
  TempDir dir;
  ASSERT_TRUE(CopyArchive("wolf3d-wl1", dir.path()));
  std::vector<std::string> inputs = RealSongs();
  for (const std::string& capture : RealCaptures()) inputs.push_back(capture);
  for (const char* game : {"spear-sdm", "blakestone-bs1", "keen4"}) {
    ASSERT_EQ(0, mkdir(dir.File(game).c_str(), 0755));
    ASSERT_TRUE(CopyArchive(game, dir.File(game)));
  }
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    ToolResult in = RunTool({input, "AUDIOT.WL1", "/song", "3"}, dir.path());
    EXPECT_EQ(std::string::npos, in.out.find("looks like no song")) << in.out;
    EXPECT_TRUE(in.status == 0 || in.out.find("a chunk holds") !=
                                       std::string::npos) << in.out;
    ToolResult plain = RunTool({input, "out.bin"}, dir.path());
    EXPECT_EQ(std::string::npos, plain.err.find("looks like no song"));
  }
  for (const std::string data :
       {"spear-sdm/audiot.sdm", "blakestone-bs1/AUDIOT.BS1", "keen4/AUDIO.CK4"}) {
    SCOPED_TRACE(data);
    for (const char* song : {"0", "1", "2"}) {
      ToolResult in = RunTool({data, "AUDIOT.WL1", "/song", song, "/to", "3"},
                              dir.path());
      EXPECT_TRUE(in.status == 0 ||
                  in.out.find("is a placeholder") != std::string::npos)
          << in.out;
    }
  }
}
