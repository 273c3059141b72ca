// The archive runs end to end on small pairs built here: the listing, the
// refusals, songs in and out, and a write stopped at each of its steps.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/archive_files.h"
#include "tests/run_tool.h"

namespace {

ArchiveBytes SmallPair() { return JoinChunks(SmallArchiveChunks()); }

// The small archive that nearly every test here starts from. Its nine chunks need ten offsets, a
// header of 40 bytes, since the last offset marks the end. Song n is chunk 6 + n. A song with its
// tag takes 90 bytes beyond its Commands: 6 * 4 + 90 = 114 and 3 * 4 + 90 = 102.
const char kListing[] =
    "Audio archive AUDIOT.TST with AUDIOHED.TST: 9 chunks, songs at 700 Hz\n"
    "Sounds: 2 PC speaker (chunks 0 to 1), 2 AdLib (chunks 2 to 3), 2 "
    "digitized slots (chunks 4 to 5, 0 in use)\n"
    "Songs: 3 slots (chunks 6 to 8), 2 with music, 1 placeholders\n"
    "song  chunk  bytes  Commands  seconds  name             placeholder  "
    "fits\n"
    "   0      6    114         6     0.03  FIRST            no           yes\n"
    "   1      7     88         0     0.00  MISSING          yes          yes\n"
    "   2      8    102         3     0.03  LAST             no           yes\n";

TEST(ArchiveCli, ListsTheSlotsAndWritesNothing) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  // Taken before the run, so that a file merely added by /list would fail the comparison just as a
  // changed one would.
  auto before = Snapshot(dir.path());
  ToolResult result = RunTool({"AUDIOT.TST", "/list"}, dir.path());
  EXPECT_EQ(kBanner + std::string(kListing), result.out);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(before, Snapshot(dir.path()));
  // Names match in any case, as copies of the games vary.
  WriteFile(dir.File("audiohed.tst"), ReadFile(dir.File("AUDIOHED.TST")));
  unlink(dir.File("AUDIOHED.TST").c_str());
  // The data keeps its upper-case name while its header is now in lower case, and the switch is
  // given in capitals as well.
  EXPECT_EQ(0, RunTool({"AUDIOT.TST", "/LIST"}, dir.path()).status);
}

struct Malformed {
  const char* name;
  ArchiveBytes pair;
  bool withHeader;
  std::string message;
  const char* fifo = nullptr;  // a file made a FIFO instead, with no writer
  const char* grown = nullptr;  // a file grown, sparse, to `grownTo` bytes
  off_t grownTo = 0;
};

std::vector<Malformed> MalformedPairs() {
  ArchiveBytes good = SmallPair();
  std::vector<Malformed> cases;
  ArchiveBytes p = good;
  p.head.push_back(0);
  cases.push_back({"header not whole offsets", p, true,
                   "ERROR: AUDIOHED.TST is not the header of an audio archive: "
                   "its 41 bytes are not two or more 4-byte offsets\n"});
  p = good;
  WriteU32LE(p.head.data() + 3 * 4, 2);
  cases.push_back({"offsets that fall", p, true,
                   "ERROR: AUDIOHED.TST is not the header of an audio archive: "
                   "offset 3, 2, falls below the one before it, 9\n"});
  p = good;
  WriteU32LE(p.head.data() + 9 * 4, static_cast<uint32_t>(p.data.size() + 1));
  cases.push_back({"past the end", p, true,
                   "ERROR: AUDIOHED.TST does not match AUDIOT.TST: its offset "
                   "9, 327, lies past the end of the data at byte 326\n"});
  p = good;
  p.data.push_back(0);
  cases.push_back({"data past the last chunk", p, true,
                   "ERROR: AUDIOHED.TST does not match AUDIOT.TST: its last "
                   "offset ends the chunks at byte 326, but the data has 327 "
                   "bytes\n"});
  cases.push_back({"missing header file", good, false,
                   "ERROR: AUDIOT.TST is the data of an audio archive, but "
                   "AUDIOHED.TST is not beside it\n"});
  std::vector<Bytes> chunks = SmallArchiveChunks();
  chunks[5] = {1, 2, 3, 4};
  cases.push_back({"markers absent", JoinChunks(chunks), true,
                   "ERROR: AUDIOT.TST has no \"!ID!\" markers to show where "
                   "its songs start: name a song's chunk with /song "
                   "c<chunk>\n"});
  chunks = SmallArchiveChunks();
  chunks[3] = {10, 11};
  cases.push_back({"markers inconsistent", JoinChunks(chunks), true,
                   "ERROR: AUDIOT.TST has \"!ID!\" markers that do not agree: "
                   "chunk 5 holds one alone, but chunk 3 does not end with one; "
                   "name a song's chunk with /song c<chunk>\n"});
  chunks = SmallArchiveChunks();
  chunks[8].resize(10);
  cases.push_back({"song chunk cut short", JoinChunks(chunks), true,
                   "ERROR: AUDIOT.TST is cut short: song chunk 8 gives a "
                   "length of 12 bytes but holds 8 after it\n"});
  chunks = SmallArchiveChunks();
  chunks[8][0] = 10;
  cases.push_back({"song length not whole Commands", JoinChunks(chunks), true,
                   "ERROR: AUDIOT.TST is not a valid audio archive: song "
                   "chunk 8 gives a length of 10 bytes, not whole 4-byte "
                   "Commands\n"});
  // Read whole, a part must be a regular file: one that is not is refused
  // at once, never waited on.
  cases.push_back({"data a FIFO", good, true,
                   "ERROR: could not read AUDIOT.TST\n", "AUDIOT.TST"});
  cases.push_back({"header a FIFO", good, true,
                   "ERROR: could not read AUDIOHED.TST\n", "AUDIOHED.TST"});
  // Refused by its size, before a byte is read: neither gigabytes of
  // holes nor their time.
  cases.push_back({"header of a gigabyte", good, true,
                   "ERROR: AUDIOHED.TST has more than 1048576 bytes, far "
                   "beyond that file of any audio archive, and is not read\n",
                   nullptr, "AUDIOHED.TST", off_t{1} << 30});
  cases.push_back({"data of five gigabytes", good, true,
                   "ERROR: AUDIOT.TST has more than 268435456 bytes, far "
                   "beyond that file of any audio archive, and is not read\n",
                   nullptr, "AUDIOT.TST", off_t{5} << 30});
  cases.push_back({"journal of a gigabyte", good, true,
                   "ERROR: AUDIOT.TST.quillbarrow-journal, left by a write of "
                   "AUDIOT.TST that stopped, cannot be read: check that the "
                   "archive plays, then delete it\n",
                   nullptr, "AUDIOT.TST.quillbarrow-journal", off_t{1} << 30});
  cases.push_back({"journal a FIFO", good, true,
                   "ERROR: AUDIOT.TST.quillbarrow-journal, left by a write of "
                   "AUDIOT.TST that stopped, cannot be read: check that the "
                   "archive plays, then delete it\n",
                   "AUDIOT.TST.quillbarrow-journal"});
  return cases;
}

TEST(ArchiveCli, RefusesPairsThatDoNotCheckAndWritesNothing) {
  for (const Malformed& c : MalformedPairs()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePair(dir.path(), c.pair);
    if (!c.withHeader) unlink(dir.File("AUDIOHED.TST").c_str());
    if (c.fifo != nullptr) {
      unlink(dir.File(c.fifo).c_str());
      ASSERT_EQ(0, mkfifo(dir.File(c.fifo).c_str(), 0666));
    }
    if (c.grown != nullptr) {
      int fd = open(dir.File(c.grown).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(0, ftruncate(fd, c.grownTo));
      close(fd);
    }
    WriteFile(dir.File("song.imf"), PlainFile({{0xA1, 0x10, 5}}));
    auto before = Snapshot(dir.path());
    // Each refused before anything else, a song read out too: its line,
    // which names it, comes once it is found.
    const struct {
      std::vector<std::string> args;
      const char* before;
    } runs[] = {
        {{"AUDIOT.TST", "/list"}, ""},
        {{"AUDIOT.TST", "AUDIOT.TST", "/song", "all"}, ""},
        {{"song.imf", "AUDIOT.TST", "/song", "2"}, ""},
        {{"AUDIOT.TST", "out.imf", "/song", "0"}, ""},
    };
    ToolLimits limits;
    limits.watchdogSeconds = 20;
    for (const auto& run : runs) {
      SCOPED_TRACE(run.args[1]);
      ExpectToolRun(run.args, dir.path(), std::string(run.before) + c.message,
                    1, limits);
      EXPECT_EQ(before, Snapshot(dir.path()));
    }
  }
}



// Stopping the tool at each step of a pair's replacement. strace stops it
// just before the n-th call of one system call, by SIGKILL (which nothing
// can catch), by SIGTERM (which removes a temporary file first) or by making
// that call fail; what it leaves must be the old pair, the new pair, or a
// state the next run names and mends, and, where the file system has
// unnamed files, no temporary file but where SIGKILL came between naming
// one and its rename.

// The file systems calls a replacement makes, under their names old and new.
const char* const kWriteSteps[] = {"openat",   "write",     "fsync",
                                   "linkat",   "rename",    "renameat",
                                   "renameat2", "unlink",   "unlinkat"};

// An archive whose write is stopped: its files (data first), how it is
// put on disk, the crush that rewrites it, and the line the next run prints
// on finding new data beside old small files.
struct Traced {
  const char* name;
  std::vector<std::string> files;
  void (*write)(const std::string& dir);
  std::vector<std::string> crush;
  std::string finishing;
};

void WriteSmallPair(const std::string& dir) { WritePair(dir, SmallPair()); }
void WriteSmallPacked(const std::string& dir) {
  WritePacked(dir, SmallPackedFiles());
}

const Traced kPairTraced = {
    "the pair", {"AUDIOT.TST", "AUDIOHED.TST"}, WriteSmallPair,
    {"AUDIOT.TST", "AUDIOT.TST", "/song", "all"},
    "Finishing a write that stopped between AUDIOT.TST and AUDIOHED.TST: "
    "putting the header kept in AUDIOT.TST.quillbarrow-journal in place\n"};
const Traced kPackedTraced = {
    "a packed archive", {"AUDIO.TST", "AUDIOHHD.TST", "AUDIODCT.TST"},
    WriteSmallPacked, {"AUDIO.TST", "AUDIO.TST", "/song", "all", "/external"},
    "Finishing a write that stopped partway through AUDIO.TST, AUDIOHHD.TST "
    "and AUDIODCT.TST: putting the head and dictionary kept in "
    "AUDIO.TST.quillbarrow-journal in place\n"};

std::string JournalOf(const Traced& t) {
  return t.files[0] + ".quillbarrow-journal";
}

// How many calls of `name` a whole crush of `t` makes.
size_t CountCalls(const Traced& t, const std::string& name, bool named) {
  TempDir dir;
  t.write(dir.path());
  std::string log = dir.File("calls.log");
  RunTraced(dir.path(), t.crush, name, "", log, named);
  return CountTracedCalls(log, name);
}

// kBetween: new data beside some old small files, which only the journal
// tells apart.
enum class PairState { kOld, kNew, kBetween, kOther };

using FileSet = std::vector<Bytes>;

FileSet ReadSet(const TempDir& dir, const Traced& t) {
  FileSet files;
  for (const std::string& name : t.files) files.push_back(ReadFile(dir.File(name)));
  return files;
}

PairState StateOf(const FileSet& now, const FileSet& old, const FileSet& fresh) {
  if (now == old) return PairState::kOld;
  if (now == fresh) return PairState::kNew;
  if (now[0] != fresh[0]) return PairState::kOther;
  for (size_t i = 1; i < now.size(); ++i)
    if (now[i] != old[i] && now[i] != fresh[i]) return PairState::kOther;
  return PairState::kBetween;
}

// The line the next run prints on finding the journal in `state`.
std::string RecoveryLine(const Traced& t, PairState state) {
  const std::string journal = JournalOf(t);
  switch (state) {
    case PairState::kOld:
      return "Removed " + journal + ": the write it kept stopped before "
             "changing " + t.files[0] + "\n";
    case PairState::kNew:
      return "Removed " + journal + ": the write it kept had finished\n";
    case PairState::kBetween:
      return t.finishing;
    case PairState::kOther:
      break;
  }
  return "";
}

// The files of `t` after an uninterrupted crush.
FileSet Crushed(const Traced& t) {
  TempDir dir;
  t.write(dir.path());
  RunTool(t.crush, dir.path());
  return ReadSet(dir, t);
}

ArchiveBytes CrushedPair() {
  FileSet fresh = Crushed(kPairTraced);
  return {fresh[1], fresh[0]};
}

// Whether a stop at `call` by `how` may leave a temporary file: with named
// temporary files any SIGKILL, and a failed removal of one; with unnamed
// ones only SIGKILL at the rename that follows the naming.
bool MayLeaveTempFile(const std::string& call, const std::string& how,
                      bool named) {
  if (named && call.compare(0, 6, "unlink") == 0) return true;
  if (how != "signal=SIGKILL") return false;
  return named || call.compare(0, 6, "rename") == 0;
}

// One stop: what it leaves must be the old files, the new ones, or new data
// beside old small files with the journal, and no temporary file but where
// one may be left; the next run mends it.
void ExpectStopMended(const Traced& t, const std::string& call, size_t n,
                      const std::string& how, bool named, const FileSet& old,
                      const FileSet& fresh, std::set<PairState>& seen) {
  TempDir dir;
  t.write(dir.path());
  RunTraced(dir.path(), t.crush, call,
            call + ":" + how + ":when=" + std::to_string(n), "/dev/null",
            named);
  if (!MayLeaveTempFile(call, how, named)) {
    EXPECT_EQ(std::vector<std::string>{}, TempFilesUnder(dir.path()));
  }
  for (const std::string& left : TempFilesUnder(dir.path()))
    unlink(left.c_str());
  PairState state = StateOf(ReadSet(dir, t), old, fresh);
  ASSERT_NE(PairState::kOther, state);
  bool journal = FileExists(dir.File(JournalOf(t)));
  if (journal) seen.insert(state);
  if (state == PairState::kBetween) {
    ASSERT_TRUE(journal);
  }
  ToolResult next = RunTool({t.files[0], "/list"}, dir.path());
  EXPECT_EQ(0, next.status) << next.out;
  std::string opening = kBanner + (journal ? RecoveryLine(t, state) : "");
  EXPECT_EQ(opening, next.out.substr(0, opening.size()));
  EXPECT_FALSE(FileExists(dir.File(JournalOf(t))));
  PairState after = StateOf(ReadSet(dir, t), old, fresh);
  EXPECT_TRUE(after == PairState::kOld || after == PairState::kNew);
  if (state == PairState::kBetween) {
    EXPECT_EQ(PairState::kNew, after);
  }
}

// Each stop of one archive's crush, in either kind of temporary file.
void ExpectEveryStopMended(const Traced& t, bool named) {
  TempDir start;
  t.write(start.path());
  FileSet old = ReadSet(start, t), fresh = Crushed(t);
  // Every file changes: the packed crush needs a new dictionary.
  for (size_t i = 0; i < old.size(); ++i) ASSERT_NE(old[i], fresh[i]) << i;
  std::set<PairState> seen;
  size_t stops = 0;
  for (const char* call : kWriteSteps) {
    size_t calls = CountCalls(t, call, named);
    for (size_t n = 1; n <= calls; ++n) {
      for (const std::string how :
           {"signal=SIGKILL", "signal=SIGTERM", "error=EIO"}) {
        SCOPED_TRACE(std::string(call) + " " + std::to_string(n) + " " + how);
        ExpectStopMended(t, call, n, how, named, old, fresh, seen);
        ++stops;
      }
    }
  }
  EXPECT_GT(stops, 20u);
  // Each state that a journal mends was reached by some stop.
  EXPECT_EQ((std::set<PairState>{PairState::kOld, PairState::kNew,
                                 PairState::kBetween}),
            seen);
}

TEST(ArchiveInterruption, EveryStepLeavesFilesTheNextRunTrusts) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  for (bool named : {false, true}) {
    for (const Traced* t : {&kPairTraced, &kPackedTraced}) {
      SCOPED_TRACE(t->name);
      SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
      ExpectEveryStopMended(*t, named);
    }
  }
}

TEST(ArchiveInterruption, APairChangedAfterAStopIsRefusedWithWhatToDo) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ArchiveBytes old = SmallPair();
  TempDir dir;
  WritePair(dir.path(), old);
  // The header's rename is the last rename (the journal is linked in, new):
  // stop there.
  RunTraced(dir.path(), kPairTraced.crush, "rename,renameat,renameat2",
            "rename,renameat,renameat2:signal=SIGKILL:when=2");
  ASSERT_TRUE(FileExists(dir.File("AUDIOT.TST.quillbarrow-journal")));
  Bytes data = ReadFile(dir.File("AUDIOT.TST"));
  data.back() ^= 1;
  WriteFile(dir.File("AUDIOT.TST"), data);
  auto before = Snapshot(dir.path());
  ToolResult next = RunTool({"AUDIOT.TST", "AUDIOT.TST", "/song", "all"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "ERROR: AUDIOT.TST and AUDIOHED.TST do not match, and have "
                "changed since a write of them stopped: put back copies of "
                "both that you trust, then delete "
                "AUDIOT.TST.quillbarrow-journal\n",
            next.out);
  EXPECT_EQ(1, next.status);
  EXPECT_EQ(before, Snapshot(dir.path()));
}



TEST(ArchiveCli, PutsASongInASlotAndReadsItBack) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  Bytes commands = CommandBytes({{0, 0, 0}, {0xA3, 0x20, 0}, {0xB3, 0x31, 9}});
  WriteFile(dir.File("newsong.imf"), commands);
  ToolResult put = RunTool(
      {"newsong.imf", "AUDIOT.TST", "/song", "1", "/keepall", "/keeprate"},
      dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from newsong.imf\n"
                "Writing IMF song to AUDIOT.TST (as chunk 7 of the audio "
                "archive)\n"
                "song  chunk  name              before   after  seconds\n"
                "   1      7  NEWSONG               88     102     0.01\n"
                "Total: 1 songs, 88 bytes before and 102 after, -14 saved "
                "(-15.9 %)\n"
                "Song 1 (chunk 7) held a placeholder (MISSING): 88 bytes, 0.00 "
                "seconds\n"
                "Its chunk now takes 102 of the 65535 bytes a chunk holds (0.2 "
                "% full)\n",
            put.out);
  ASSERT_EQ(0, put.status);
  std::vector<Bytes> chunks = SmallArchiveChunks();
  chunks[7] = SongChunk(commands, "MISSING");
  std::memcpy(chunks[7].data() + 2 + commands.size() + 2, "NEWSONG\0", 8);
  ArchiveBytes want = JoinChunks(chunks);
  EXPECT_EQ(want.head, ReadFile(dir.File("AUDIOHED.TST")));
  EXPECT_EQ(want.data, ReadFile(dir.File("AUDIOT.TST")));

  // Read out by number or by chunk: the chunk as the archive holds it,
  // with its tag, which adplay needs; in plain form, the Commands alone.
  for (const char* pick : {"1", "c7"}) {
    SCOPED_TRACE(pick);
    ToolResult out = RunTool(
        {"AUDIOT.TST", "out.imf", "/song", pick, "/keepall", "/keeprate"},
        dir.path());
    EXPECT_EQ(std::string(kBanner) +
                  "Loading IMF song from AUDIOT.TST, song 1 (chunk 7, "
                  "NEWSONG)\n"
                  "Writing IMF song to out.imf (as AUDIOT chunk)\n",
              out.out);
    EXPECT_EQ(chunks[7], ReadFile(dir.File("out.imf")));
  }
  ToolResult plain = RunTool(
      {"AUDIOT.TST", "out.imf", "/song", "1", "/keepall", "/nochunk",
       "/keeprate"},
      dir.path());
  EXPECT_EQ(0, plain.status) << plain.out;
  EXPECT_EQ(commands, ReadFile(dir.File("out.imf")));
}

// A song's tag is named after the file it came from, or, from another
// archive, after the tag it had there.
TEST(ArchiveCli, ASongPutInIsNamedAfterItsFileOrItsTag) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* tag;
  } cases[] = {
      {"from another archive", {"o/AUDIOT.TST", "AUDIOT.TST", "/song", "0"},
       "FIRST"},
      {"from a file named by its extension alone",
       {".imf", "AUDIOT.TST", "/song", "0"}, ".IMF"},
      // The number "/song all" puts before a name is not part of it.
      {"from a file named with a slot's number",
       {"02-other.imf", "AUDIOT.TST", "/song", "0"}, "OTHER"},
      {"into a song picked by its name, in any case",
       {".imf", "AUDIOT.TST", "/song", "first"}, ".IMF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePair(dir.path(), SmallPair());
    mkdir(dir.File("o").c_str(), 0777);
    WritePair(dir.File("o"), SmallPair());
    WriteFile(dir.File(".imf"), FirstSongCommands());
    WriteFile(dir.File("02-other.imf"), FirstSongCommands());
    ToolResult out = RunTool(c.args, dir.path());
    ASSERT_EQ(0, out.status) << out.out;
    ToolResult list = RunTool({"AUDIOT.TST", "/list"}, dir.path());
    std::string row = list.out.substr(list.out.find("\n   0 "), 60);
    EXPECT_NE(std::string::npos, row.find(std::string("  ") + c.tag + " "))
        << row;
  }
}

TEST(ArchiveCli, AChunkNamedOutrightNeedsNoMarkers) {
  TempDir dir;
  std::vector<Bytes> chunks = SmallArchiveChunks();
  chunks[5] = {1, 2, 3, 4};
  WritePair(dir.path(), JoinChunks(chunks));
  ToolResult out = RunTool(
      {"AUDIOT.TST", "out.imf", "/song", "c8", "/keepall", "/keeprate"},
      dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  EXPECT_EQ(chunks[8], ReadFile(dir.File("out.imf")));
  out = RunTool({"AUDIOT.TST", "out.imf", "/song", "c9"}, dir.path());
  EXPECT_EQ(std::string(kBanner) + "ERROR: AUDIOT.TST has no chunk 9: its chunks are 0 to 8\n",
            out.out);
}

TEST(ArchiveCli, AnArchiveThatEndsWithItsSoundsHasNoSongToPick) {
  TempDir dir;
  std::vector<Bytes> chunks = SmallArchiveChunks();
  chunks.resize(6);  // up to the marker that ends the digitized slots
  WritePair(dir.path(), JoinChunks(chunks));
  ToolResult out = RunTool({"AUDIOT.TST", "out.imf", "/song", "0"}, dir.path());
  EXPECT_EQ(1, out.status);
  EXPECT_EQ(std::string(kBanner) + "ERROR: AUDIOT.TST has no song slots\n",
            out.out);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));
}

TEST(ArchiveCli, EverySongIntoAFolderNamedByNumberAndTag) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  mkdir(dir.File("songs").c_str(), 0777);
  ToolResult out =
      RunTool({"AUDIOT.TST", "songs", "/song", "all", "/keepall"}, dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  // The placeholder is no song to write; each song keeps its tag.
  std::vector<Bytes> chunks = SmallArchiveChunks();
  EXPECT_EQ((std::map<std::string, Bytes>{{"00-FIRST.wlf", chunks[6]},
                                          {"02-LAST.wlf", chunks[8]}}),
            Snapshot(dir.File("songs")));
}

TEST(ArchiveCli, RefusesWhatDoesNotFitAnArchiveRun) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  WriteFile(dir.File("a.imf"), PlainFile({{0xA1, 0x10, 5}}));
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"AUDIOT.TST", "out.imf"},
       "ERROR: AUDIOT.TST is an audio archive: pick one of its songs with "
       "/song <n>, or list them with: quillbarrow AUDIOT.TST /list\n", 1},
      {{"a.imf", "AUDIOT.TST"},
       "ERROR: AUDIOT.TST is an audio archive: name the song to replace with "
       "/song <n>\n", 1},
      {{"a.imf", "b.imf", "/song", "2"},
       "ERROR: /song picks a song of an audio archive (AUDIOT.ext), and "
       "neither a.imf nor b.imf is one\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", "all"},
       "ERROR: /song all takes every song of an audio archive, and a.imf is "
       "not one\n", 1},
      // Names are printed with their control characters escaped.
      {{"a\tb.imf", "AUDIOT.TST", "/song", "all"},
       "ERROR: /song all takes every song of an audio archive, and a\\tb.imf "
       "is not one\n", 1},
      {{"AUDIOT.TST", "b.imf", "/song", "all"},
       "ERROR: /song all writes every song into a folder, and b.imf does not "
       "exist: make it first (mkdir b.imf), or name an AUDIOT.ext to write a "
       "new pair\n", 1},
      {{"AUDIOT.TST", "a.imf", "/song", "all"},
       "ERROR: /song all writes an audio archive (AUDIOT.ext) or a folder of "
       "songs, and a.imf is neither\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", "3"},
       "ERROR: AUDIOT.TST has no song 3: its songs are 0 to 2\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", "c2"},
       "ERROR: chunk 2 of AUDIOT.TST is a sound, not a song: its songs start "
       "at chunk 6\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", "2", "/nochunk"},
       "ERROR: AUDIOT.TST is an audio archive, which holds its songs as "
       "chunks: /nochunk and /zrt choose the form of a song written to a "
       "plain file\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", "2x"},
       "ERROR: AUDIOT.TST has no song named 2x; its songs with names are: 0 "
       "FIRST, 1 MISSING, 2 LAST\n", 1},
      {{"a.imf", "AUDIOT.TST", "/song", ""},
       "ERROR: /song needs a song number, c<chunk>, a song's name or all\n", 1},
      {{"AUDIOT.TST", "b.imf", "/list"},
       "ERROR: /list writes nothing, so it takes no <outfile>: quillbarrow "
       "<infile> /list\n", 1},
  };
  auto before = Snapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ExpectToolRun(c.args, dir.path(), c.out, c.status);
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
}

// Whether the folder tells names apart by case, as the tests of files named
// alike but for case need.
bool TellsCaseApart(const TempDir& dir) {
  // On a file system that ignores case, CASE finds the file just written as case. The probe is
  // deleted afterwards so that it does not turn up in a later snapshot.
  WriteFile(dir.File("case"), Bytes{1});
  bool apart = !FileExists(dir.File("CASE"));
  unlink(dir.File("case").c_str());
  return apart;
}

// Data files named alike but for case are separate archives where the file
// system tells case apart: a header in any case pairs with its data only
// while no other data file could claim it, else only the header in the
// data's own case does.
TEST(ArchiveCli, DataFilesAlikeButForCaseKeepTheirOwnHeaders) {
  TempDir dir;
  if (!TellsCaseApart(dir)) GTEST_SKIP() << "the file system ignores case";
  ArchiveBytes pair = SmallPair();
  WritePair(dir.path(), pair);
  // The output differs from the input only in case, so the tool must take it for a new archive and
  // make a header in that same case, rather than reuse AUDIOHED.TST, which belongs to the input.
  ToolResult out =
      RunTool({"AUDIOT.TST", "./audiot.tst", "/song", "all"}, dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  EXPECT_NE(std::string::npos,
            out.out.find("Writing audio archive ./audiot.tst and "
                         "./audiohed.tst "));
  ArchiveBytes fresh = CrushedPair();
  // All four files are compared: the upper-case pair keeps its old bytes, and the lower-case pair
  // equals what crushing in place would have given.
  EXPECT_EQ((std::map<std::string, Bytes>{{"AUDIOHED.TST", pair.head},
                                          {"AUDIOT.TST", pair.data},
                                          {"audiohed.tst", fresh.head},
                                          {"audiot.tst", fresh.data}}),
            Snapshot(dir.path()));
  // Now that two data files differ only in case, each has to find the header in its own case.
  // Swapped headers would not match the sizes of the data.
  EXPECT_EQ(0, RunTool({"AUDIOT.TST", "/list"}, dir.path()).status);
  EXPECT_EQ(0, RunTool({"audiot.tst", "/list"}, dir.path()).status);
}

// A pair is written only over files of its own: not over a header another
// data file beside it pairs with (named alike but for case), nor over any
// file of another archive reached by a link, nor with its header and data
// one file; and a song read out of an archive is never written over one of
// the archive's files. Each is refused before the file is written. The
// folder o/ holds a second archive's files, or the songs written out.
TEST(ArchiveCli, NoWriteReplacesAnotherArchivesFiles) {
  {
    TempDir dir;
    if (!TellsCaseApart(dir)) GTEST_SKIP() << "the file system ignores case";
  }
  ArchiveBytes pair = SmallPair();
  const Bytes shortHead = {1, 2, 3};
  const struct {
    const char* name;
    std::map<std::string, Bytes> files;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::vector<std::string> args;
    std::string out;
  } refused[] = {
      {"the other data's header now",
       {{"AUDIOT.TST", pair.data}, {"audiohed.tst", pair.head}},
       {},
       {"AUDIOT.TST", "audiot.tst", "/song", "all"},
       "ERROR: audiot.tst and AUDIOT.TST would share the header audiohed.tst: "
       "write the archive into another folder\n"},
      {"the other data's header once written",
       {{"audiot.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {},
       {"audiot.TST", "audiot.tst", "/song", "all"},
       "ERROR: audiot.tst and audiot.TST would share the header audiohed.tst: "
       "write the archive into another folder\n"},
      {"a header linked to the other data's",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {{"audiohed.tst", "AUDIOHED.TST"}},
       {"AUDIOT.TST", "audiot.tst", "/song", "all"},
       "ERROR: audiot.tst and AUDIOT.TST would share the header audiohed.tst: "
       "write the archive into another folder\n"},
      {"a header linked to the input's, every song",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {{"o/AUDIOHED.TST", "../AUDIOHED.TST"}},
       {"AUDIOT.TST", "o/AUDIOT.TST", "/song", "all"},
       "ERROR: o/AUDIOHED.TST and AUDIOHED.TST are one file, so writing "
       "o/AUDIOT.TST would change the archive AUDIOT.TST as well\n"},
      {"a header linked to the input's, one song",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head},
        {"o/AUDIOT.TST", pair.data}},
       {{"o/AUDIOHED.TST", "../AUDIOHED.TST"}},
       {"AUDIOT.TST", "o/AUDIOT.TST", "/song", "0"},
       "ERROR: o/AUDIOHED.TST and AUDIOHED.TST are one file, so writing "
       "o/AUDIOT.TST would change the archive AUDIOT.TST as well\n"},
      {"a header that is its data",
       {{"AUDIOT.TST", pair.data}},
       {{"AUDIOHED.TST", "AUDIOT.TST"}},
       {"AUDIOT.TST", "AUDIOT.TST", "/song", "all"},
       "ERROR: AUDIOT.TST and AUDIOHED.TST are one file, not the data and "
       "header of an audio archive\n"},
      {"a song written over its archive's header",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {},
       {"AUDIOT.TST", "AUDIOHED.TST", "/song", "0"},
       "ERROR: AUDIOHED.TST is a file of the audio archive AUDIOT.TST, which "
       "writing it would break\n"},
      {"a song written through a link to its archive's data",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {{"song.imf", "AUDIOT.TST"}},
       {"AUDIOT.TST", "song.imf", "/song", "0"},
       "ERROR: song.imf and AUDIOT.TST are one file, so writing song.imf "
       "would change the archive AUDIOT.TST as well\n"},
      {"every song into a folder linking a song's name to the data",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head}},
       {{"o/00-FIRST.wlf", "../AUDIOT.TST"}},
       {"AUDIOT.TST", "o", "/song", "all", "/keepall"},
       "Loading IMF song from AUDIOT.TST, song 0 (chunk 6, FIRST)\n"
       "ERROR: o/00-FIRST.wlf and AUDIOT.TST are one file, so writing "
       "o/00-FIRST.wlf would change the archive AUDIOT.TST as well\n"},
      {"no header in the data's own case",
       {{"AUDIOT.TST", pair.data}, {"AUDIOHED.TST", pair.head},
        {"audiot.tst", pair.data}},
       {},
       {"audiot.tst", "/list"},
       "ERROR: audiot.tst is the data of an audio archive, but audiohed.tst "
       "is not beside it\n"},
      {"a packed archive's head in another case",
       {{"AUDIO.TST", pair.data}, {"AUDIOHHD.TST", shortHead},
        {"AUDIODCT.TST", shortHead}},
       {},
       {"AUDIO.TST", "/list"},
       "ERROR: AUDIOHHD.TST is not the head of a packed audio archive: its 3 "
       "bytes are not two or more 4-byte offsets\n"},
      {"no packed head or dictionary in the data's own case",
       {{"AUDIO.TST", pair.data}, {"AUDIOHHD.TST", shortHead},
        {"AUDIODCT.TST", shortHead}, {"audio.tst", pair.data}},
       {},
       {"audio.tst", "out.imf", "/song", "0"},
       "ERROR: /song picks a song of an audio archive (AUDIOT.ext), and "
       "neither audio.tst nor out.imf is one\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    mkdir(dir.File("o").c_str(), 0777);
    for (const auto& file : c.files) WriteFile(dir.File(file.first), file.second);
    for (const auto& link : c.links)
      ASSERT_EQ(0, symlink(link.second.c_str(), dir.File(link.first).c_str()));
    auto before = Snapshot(dir.path()), beforeO = Snapshot(dir.File("o"));
    ExpectToolRun(c.args, dir.path(), c.out, 1);
    EXPECT_EQ(before, Snapshot(dir.path()));
    EXPECT_EQ(beforeO, Snapshot(dir.File("o")));
  }
}

TEST(ArchiveCli, AReadOnlyFullOrLinkedArchiveIsWrittenAsAnyOutputIs) {
  // Read-only: refused before any file changes.
  {
    TempDir dir;
    WritePair(dir.path(), SmallPair());
    auto before = Snapshot(dir.path());
    // Without write permission on the folder no temporary file can be created in it, though the
    // archive's own files could still be opened for writing.
    chmod(dir.path().c_str(), 0555);
    ToolLimits limits;
    // Root passes over folder permissions, so without this the run would succeed when the tests
    // run as root.
    limits.unprivileged = true;
    ToolResult out = RunTool({"AUDIOT.TST", "AUDIOT.TST", "/song", "all"},
                             dir.path(), limits);
    // Permission comes back right after the run, before anything is checked, so that the folder
    // can be cleaned up however the checks turn out.
    chmod(dir.path().c_str(), 0755);
    EXPECT_NE(std::string::npos,
              out.out.find("ERROR: could not create AUDIOT.TST\n"));
    // The temporary file's name has a random part, which is masked to compare the rest exactly.
    EXPECT_EQ(
        "quillbarrow: .quillbarrow-XXXXXX (the temporary file the new "
        "AUDIOT.TST is written to first): Permission denied\n",
        MaskTempNames(out.err));
    EXPECT_EQ(1, out.status);
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
  // Full: the data cannot be written whole, the old pair stands.
  {
    TempDir dir;
    std::vector<Bytes> chunks = SmallArchiveChunks();
    // The Commands alone take 8000 bytes, nearly twice the limit set below, and /keepall keeps the
    // run from shrinking them to fit.
    chunks.push_back(SongChunk(Bytes(8000, 0x01), "BIG"));
    WritePair(dir.path(), JoinChunks(chunks));
    auto before = Snapshot(dir.path());
    ToolLimits limits;
    limits.fileSizeLimit = 4096;
    // By default the system kills a process that passes its limit. With the signal ignored the
    // write fails with an error instead, which is how a full disk looks to the tool.
    limits.ignoreFileSizeSignal = true;
    ToolResult out = RunTool({"AUDIOT.TST", "AUDIOT.TST", "/song", "all", "/keepall"},
                             dir.path(), limits);
    EXPECT_NE(std::string::npos,
              out.out.find("ERROR: could not write AUDIOT.TST\n"));
    EXPECT_EQ(
        "quillbarrow: .quillbarrow-XXXXXX (the temporary file the new "
        "AUDIOT.TST is written to first): File too large\n",
        MaskTempNames(out.err));
    EXPECT_EQ(1, out.status);
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
  // Linked: the files the links lead to are replaced, the links stay.
  {
    TempDir dir;
    mkdir(dir.File("game").c_str(), 0777);
    WritePair(dir.File("game"), SmallPair());
    mkdir(dir.File("mod").c_str(), 0777);
    // The links lie in mod/, so their targets go up one folder first.
    symlink("../game/AUDIOT.TST", dir.File("mod/AUDIOT.TST").c_str());
    symlink("../game/AUDIOHED.TST", dir.File("mod/AUDIOHED.TST").c_str());
    ToolResult out = RunTool({"mod/AUDIOT.TST", "mod/AUDIOT.TST", "/song", "all"},
                             dir.path());
    EXPECT_EQ(0, out.status) << out.out;
    ArchiveBytes fresh = CrushedPair();
    // The bytes are read at the real files, not through the links. Renaming a new file onto the
    // link's own name would leave these two old and turn the link into a regular file.
    EXPECT_EQ(fresh.data, ReadFile(dir.File("game/AUDIOT.TST")));
    EXPECT_EQ(fresh.head, ReadFile(dir.File("game/AUDIOHED.TST")));
    struct stat st;
    // lstat looks at the link itself where stat would follow it, so this fails if the link was
    // replaced.
    EXPECT_TRUE(lstat(dir.File("mod/AUDIOT.TST").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  }
}



TEST(ArchiveCli, ASongTooLargeForAChunkSaysWhatMakesItFit) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  Commands commands;
  for (int i = 0; i < 17000; ++i)
    commands.push_back({0xA1, static_cast<uint8_t>(0x10 + i % 2), 1});
  WriteFile(dir.File("long.imf"), PlainFile(commands));
  auto before = Snapshot(dir.path());
  ToolResult out = RunTool(
      {"long.imf", "AUDIOT.TST", "/song", "0", "/keepall", "/keeprate"},
      dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from long.imf\n"
                "ERROR: song chunk 6 of AUDIOT.TST would take 68094 bytes, "
                "more than the 65535 a chunk holds: 23 of its 24 s fit, and "
                "/truncate 0 16359 keeps that opening\n",
            out.out);
  EXPECT_EQ(1, out.status);
  EXPECT_EQ(before, Snapshot(dir.path()));
  out = RunTool({"long.imf", "AUDIOT.TST", "/song", "0", "/keepall",
                 "/keeprate", "/truncate", "0", "16359"}, dir.path());
  EXPECT_EQ(0, out.status) << out.out;
}

TEST(ArchiveCli, EverySongIntoANewPairLeavesTheInputAsItWas) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  mkdir(dir.File("new").c_str(), 0777);
  ToolResult out =
      RunTool({"AUDIOT.TST", "new/AUDIOT.TST", "/song", "all"}, dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  // The reference pair is crushed in place in another folder; writing to a new place must give the
  // same bytes.
  ArchiveBytes fresh = CrushedPair(), old = SmallPair();
  EXPECT_EQ(fresh.head, ReadFile(dir.File("new/AUDIOHED.TST")));
  EXPECT_EQ(fresh.data, ReadFile(dir.File("new/AUDIOT.TST")));
  EXPECT_EQ(old.head, ReadFile(dir.File("AUDIOHED.TST")));
  EXPECT_EQ(old.data, ReadFile(dir.File("AUDIOT.TST")));
  // Exactly the data and the header: no temporary file or journal may be left once the write has
  // finished.
  EXPECT_EQ(2u, Snapshot(dir.File("new")).size());
}

TEST(ArchiveCli, APlaceholderPickedInPlaceStaysOne) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  ToolResult out =
      RunTool({"AUDIOT.TST", "AUDIOT.TST", "/song", "1"}, dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  EXPECT_EQ(SmallPair().data, ReadFile(dir.File("AUDIOT.TST")));
  // It holds no song to take out.
  out = RunTool({"AUDIOT.TST", "empty.imf", "/song", "1"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from AUDIOT.TST, song 1 (chunk 7, MISSING)\n"
                "ERROR: song 1 (chunk 7) of AUDIOT.TST is a placeholder, a "
                "slot with no music: there is no song to take out\n",
            out.out);
  EXPECT_EQ(1, out.status);
  EXPECT_FALSE(FileExists(dir.File("empty.imf")));
}

TEST(ArchiveCli, ASongTakenOutAsZrtKeepsTheArchivesRate) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  // The switch asks for 560 Hz, but a song from this archive already has its rate, 700 Hz, and
  // that must win.
  ToolResult out = RunTool(
      {"AUDIOT.TST", "out.zrt", "/song", "2", "/keepall", "/zrt", "560"},
      dir.path());
  EXPECT_EQ(0, out.status) << out.out;
  Bytes zrt = ReadFile(dir.File("out.zrt"));
  // Stops the test if the file is too short, since the next line reads bytes 4 and 5.
  ASSERT_GE(zrt.size(), 6u);
  EXPECT_EQ(700, ReadU16LE(zrt.data() + 4));
}

// A name picks the one song named so, in any case, on either side; a name
// two songs bear is refused with both.
TEST(ArchiveCli, ANamePicksTheSongNamedSo) {
  TempDir dir;
  std::vector<Bytes> chunks = SmallArchiveChunks();
  chunks.push_back(SongChunk(LastSongCommands(), "last"));
  WritePair(dir.path(), JoinChunks(chunks));
  ToolResult out = RunTool({"AUDIOT.TST", "first.imf", "/song", "First",
                            "/keepall", "/nochunk", "/keeprate"},
                           dir.path());
  ASSERT_EQ(0, out.status) << out.out;
  EXPECT_EQ(FirstSongCommands(), ReadFile(dir.File("first.imf")));
  auto before = Snapshot(dir.path());
  ExpectToolRun({"first.imf", "AUDIOT.TST", "/song", "LAST"}, dir.path(),
                "ERROR: AUDIOT.TST has more than one song named LAST (2 LAST, "
                "3 last): pick one with /song <n>\n", 1);
  EXPECT_EQ(before, Snapshot(dir.path()));
}

// A folder goes back into an archive only when every file in it names a
// slot of its own; otherwise nothing is written.
TEST(ArchiveCli, AFolderGoesBackOnlyWhenEveryFileNamesASlot) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::string out;
  } refused[] = {
      {"a file without a number", {"00-FIRST.wlf", "notes.txt"},
       "ERROR: nothing written: these files of songs name no song slot of "
       "AUDIOT.TST, or one another file names: notes.txt; a song file's name "
       "starts with its slot's number, 0 to 2, as /song all writes them "
       "(03-GETTHEM.wlf)\n"},
      {"a slot past the last", {"3-x.imf"},
       "ERROR: nothing written: these files of songs name no song slot of "
       "AUDIOT.TST, or one another file names: 3-x.imf; a song file's name "
       "starts with its slot's number, 0 to 2, as /song all writes them "
       "(03-GETTHEM.wlf)\n"},
      {"two files for one slot", {"00-FIRST.wlf", "0.imf"},
       "ERROR: nothing written: these files of songs name no song slot of "
       "AUDIOT.TST, or one another file names: 00-FIRST.wlf; a song file's "
       "name starts with its slot's number, 0 to 2, as /song all writes them "
       "(03-GETTHEM.wlf)\n"},
      {"nothing but hidden files", {".hidden"},
       "ERROR: songs holds no song file to put in: a song file's name starts "
       "with its slot's number, as /song all writes them (03-GETTHEM.wlf)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePair(dir.path(), SmallPair());
    mkdir(dir.File("songs").c_str(), 0777);
    for (const std::string& file : c.files)
      WriteFile(dir.File("songs/" + file), ChunkFile(LastSongCommands()));
    auto before = Snapshot(dir.path());
    ExpectToolRun({"songs", "AUDIOT.TST", "/song", "all"}, dir.path(), c.out, 1);
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
}

// A dry run does all the run does but write: the same lines, then what it
// would write, as many bytes as the run then writes.
TEST(ArchiveCli, ADryRunWritesNothingAndSaysWhatTheRunWrites) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> written;  // the files the run writes
  } runs[] = {
      {"a song into a slot", {"new.imf", "AUDIOT.TST", "/song", "1"},
       {"AUDIOT.TST", "AUDIOHED.TST"}},
      {"every song in place", {"AUDIOT.TST", "AUDIOT.TST", "/song", "all"},
       {"AUDIOT.TST", "AUDIOHED.TST"}},
      {"a folder back in", {"songs", "AUDIOT.TST", "/song", "all"},
       {"AUDIOT.TST", "AUDIOHED.TST"}},
      {"a song out", {"AUDIOT.TST", "out.imf", "/song", "last"}, {"out.imf"}},
      {"a song file", {"new.imf", "out.imf"}, {"out.imf"}},
      {"a packed archive", {"AUDIO.TST", "AUDIO.TST", "/song", "all",
                            "/external"},
       {"AUDIO.TST", "AUDIOHHD.TST", "AUDIODCT.TST"}},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePair(dir.path(), SmallPair());
    WritePacked(dir.path(), SmallPackedFiles());
    WriteFile(dir.File("new.imf"), FirstSongCommands());
    mkdir(dir.File("songs").c_str(), 0777);
    WriteFile(dir.File("songs/02-LAST.wlf"), ChunkFile(FirstSongCommands()));
    auto before = Snapshot(dir.path()), songs = Snapshot(dir.File("songs"));
    std::vector<std::string> dry = c.args;
    dry.push_back("/dryrun");
    ToolResult plan = RunTool(dry, dir.path());
    ASSERT_EQ(0, plan.status) << plan.out;
    EXPECT_EQ(before, Snapshot(dir.path()));
    EXPECT_EQ(songs, Snapshot(dir.File("songs")));
    ToolResult real = RunTool(c.args, dir.path());
    ASSERT_EQ(0, real.status) << real.out;
    // The dry run's line: each file the run wrote, with its size.
    size_t at = plan.out.find("Dry run: nothing written; ");
    ASSERT_NE(std::string::npos, at) << plan.out;
    std::string line = plan.out.substr(at, plan.out.find('\n', at) + 1 - at);
    EXPECT_EQ(real.out, plan.out.substr(0, at) + plan.out.substr(at + line.size()));
    for (const std::string& file : c.written)
      EXPECT_NE(std::string::npos,
                line.find(file + (file == c.written[0] ? " would take " : " ") +
                          std::to_string(ReadFile(dir.File(file)).size())))
          << line;
  }
}

// "/quiet": the errors and the summary alone.
TEST(ArchiveCli, QuietPrintsOnlyErrorsAndTheSummary) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  WriteFile(dir.File("new.imf"), FirstSongCommands());
  ToolResult put = RunTool({"new.imf", "AUDIOT.TST", "/song", "1", "/quiet"},
                           dir.path());
  ASSERT_EQ(0, put.status) << put.out;
  EXPECT_EQ(0u, put.out.find("song  chunk  name"));
  EXPECT_EQ(std::string::npos, put.out.find("Loading"));
  ToolResult refused =
      RunTool({"new.imf", "AUDIOT.TST", "/song", "7", "/quiet"}, dir.path());
  EXPECT_EQ("ERROR: AUDIOT.TST has no song 7: its songs are 0 to 2\n",
            refused.out);
  EXPECT_EQ(1, refused.status);
}

// "/list" of a song file: its form, length at its rate, and voices.
TEST(ArchiveCli, ListsASongFile) {
  TempDir dir;
  Bytes commands = CommandBytes({{0, 0, 0}, {0xB2, 0x31, 350}, {0xBD, 0x20, 350},
                                 {0xB8, 0x22, 0}});
  WriteFile(dir.File("song.wlf"), ChunkFile(commands));
  ExpectToolRun({"song.wlf", "/list"}, dir.path(),
                "Song song.wlf: AUDIOT chunk, 4 Commands, 700 ticks, 1.00 "
                "seconds at 700 Hz (the rate its name suggests: the file gives "
                "none)\n"
                "Channels with notes: 3 9 (of 1 to 9); rhythm mode on\n", 0);
  ASSERT_EQ(0, RunTool({"song.wlf", "song.zrt", "/zrt", "350"}, dir.path()).status);
  ToolResult zrt = RunTool({"song.zrt", "/list"}, dir.path());
  EXPECT_NE(std::string::npos, zrt.out.find(": ZRT file, ")) << zrt.out;
  EXPECT_NE(std::string::npos, zrt.out.find(" seconds at 350 Hz\n")) << zrt.out;
}

// Only a run that writes may finish a write that stopped: a dry run on the
// archive is refused, and leaves the journal for it.
TEST(ArchiveCli, ADryRunLeavesAStoppedWriteToARealRun) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  WriteFile(dir.File("AUDIOT.TST.quillbarrow-journal"), Bytes{'Q', 'B', 'J', '1'});
  auto before = Snapshot(dir.path());
  ExpectToolRun({"AUDIOT.TST", "AUDIOT.TST", "/song", "all", "/dryrun"},
                dir.path(),
                "ERROR: a write of AUDIOT.TST stopped and left "
                "AUDIOT.TST.quillbarrow-journal, which a run without /dryrun "
                "settles first: run once without /dryrun\n", 1);
  EXPECT_EQ(before, Snapshot(dir.path()));
}

}  // namespace

namespace {

// The Commands of song chunk `chunk` of the pair in `dir`, or {} when the
// pair does not hold it.
Bytes SongCommandsOf(const std::string& dir, size_t chunk) {
  Bytes head = ReadFile(dir + "/AUDIOHED.TST");
  Bytes data = ReadFile(dir + "/AUDIOT.TST");
  if (head.size() < (chunk + 2) * 4) return {};
  uint32_t from = ReadU32LE(head.data() + chunk * 4);
  uint32_t to = ReadU32LE(head.data() + (chunk + 1) * 4);
  if (to > data.size() || to < from + 2) return {};
  uint16_t length = ReadU16LE(data.data() + from);
  if (from + 2 + length > to) return {};
  return Bytes(data.begin() + from + 2, data.begin() + from + 2 + length);
}

}  // namespace

// Data reached through a symbolic link is the archive where the data really
// is: it pairs with the header there (not one beside the link), its write
// replaces the files there, and the journal of a write stopped through the
// link lies there, where a run on the real folder finds it.
TEST(ArchiveCli, DataThroughALinkIsTheArchiveWhereItReallyIs) {
  TempDir dir;
  mkdir(dir.File("game").c_str(), 0777);
  mkdir(dir.File("mod").c_str(), 0777);
  WritePair(dir.File("game"), SmallPair());
  ASSERT_EQ(0, symlink("../game/AUDIOT.TST", dir.File("mod/AUDIOT.TST").c_str()));
  const Bytes decoy = CrushedPair().head;  // no header of game/'s data
  WriteFile(dir.File("mod/AUDIOHED.TST"), decoy);
  ToolResult list = RunTool({"mod/AUDIOT.TST", "/list"}, dir.path());
  EXPECT_EQ(0, list.status) << list.out;
  EXPECT_NE(std::string::npos,
            list.out.find("Audio archive mod/AUDIOT.TST with "
                          "mod/../game/AUDIOHED.TST: 9 chunks"));

  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  // Stopped between the data's rename and the header's.
  RunTraced(dir.path(), {"mod/AUDIOT.TST", "mod/AUDIOT.TST", "/song", "all"},
            "rename,renameat,renameat2",
            "rename,renameat,renameat2:signal=SIGKILL:when=2");
  EXPECT_FALSE(FileExists(dir.File("mod/AUDIOT.TST.quillbarrow-journal")));
  ASSERT_TRUE(FileExists(dir.File("game/AUDIOT.TST.quillbarrow-journal")));
  ToolResult next = RunTool({"game/AUDIOT.TST", "/list"}, dir.path());
  EXPECT_EQ(0, next.status) << next.out;
  EXPECT_EQ(0u, next.out.find(
                    kBanner +
                    "Finishing a write that stopped between game/AUDIOT.TST "
                    "and game/AUDIOHED.TST: putting the header kept in "
                    "game/AUDIOT.TST.quillbarrow-journal in place\n"));
  ArchiveBytes fresh = CrushedPair();
  EXPECT_EQ(fresh.head, ReadFile(dir.File("game/AUDIOHED.TST")));
  EXPECT_EQ(fresh.data, ReadFile(dir.File("game/AUDIOT.TST")));
  EXPECT_EQ(decoy, ReadFile(dir.File("mod/AUDIOHED.TST")));
  struct stat st;
  EXPECT_TRUE(lstat(dir.File("mod/AUDIOT.TST").c_str(), &st) == 0 &&
              S_ISLNK(st.st_mode));
}

// A link planted at the journal's name is never written through, whether it
// leads nowhere or to a file: the write is refused before any file of the
// pair changes, and nothing is created where the link leads.
TEST(ArchiveCli, ALinkPlantedAtTheJournalsNameIsNeverWrittenThrough) {
  for (bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "leading nowhere" : "leading to a file");
    TempDir dir;
    WritePair(dir.path(), SmallPair());
    mkdir(dir.File("elsewhere").c_str(), 0777);
    if (!dangling) WriteFile(dir.File("elsewhere/planted"), {'m', 'i', 'n', 'e'});
    ASSERT_EQ(0, symlink("elsewhere/planted",
                         dir.File("AUDIOT.TST.quillbarrow-journal").c_str()));
    auto before = Snapshot(dir.path());
    auto beforeElsewhere = Snapshot(dir.File("elsewhere"));
    for (const std::vector<std::string>& args :
         {kPairTraced.crush, std::vector<std::string>{"AUDIOT.TST", "/list"}}) {
      SCOPED_TRACE(args[1]);
      ExpectToolRun(args, dir.path(),
                    "ERROR: AUDIOT.TST.quillbarrow-journal, left by a write of "
                    "AUDIOT.TST that stopped, cannot be read: check that the "
                    "archive plays, then delete it\n",
                    1);
      EXPECT_EQ(before, Snapshot(dir.path()));
      EXPECT_EQ(beforeElsewhere, Snapshot(dir.File("elsewhere")));
      EXPECT_EQ(std::vector<std::string>{}, TempFilesUnder(dir.path()));
    }
  }
}

// A header that can be created beside but not renamed over, as a file
// mounted over it (EBUSY): the data, already replaced, is put back, and the
// run says so, rather than promising a next run that could not do better.
TEST(ArchiveCli, AHeaderThatCannotBeReplacedHasTheOldDataPutBack) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace for this user (unshare -m needs root)";
  TempDir dir;
  ArchiveBytes old = SmallPair();
  WritePair(dir.path(), old);
  WriteFile(dir.File("mounted"), old.head);
  std::string command =
      "cd '" + dir.path() +
      "' && unshare -m sh -c 'mount --bind mounted AUDIOHED.TST && exec \"$0\" "
      "AUDIOT.TST AUDIOT.TST /song all' '" +
      ToolPath() + "' >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  Bytes out = ReadFile(dir.File("out.txt"));
  std::string text(out.begin(), out.end());
  EXPECT_NE(std::string::npos,
            text.find("ERROR: could not write AUDIOHED.TST\n"
                      "AUDIOT.TST is back as it was, as the files beside it "
                      "could not be replaced: the archive is unchanged\n"))
      << text;
  EXPECT_EQ(old.head, ReadFile(dir.File("AUDIOHED.TST")));
  EXPECT_EQ(old.data, ReadFile(dir.File("AUDIOT.TST")));
  EXPECT_FALSE(FileExists(dir.File("AUDIOT.TST.quillbarrow-journal")));
  EXPECT_EQ(std::vector<std::string>{}, TempFilesUnder(dir.path()));
}

// Two runs that put songs into one archive at once, and a listing beside
// them, take turns: every round ends with a pair that holds both songs.
TEST(ArchiveCli, RunsOnOneArchiveAtOnceTakeTurns) {
  const Bytes first = CommandBytes({{0, 0, 0}, {0xA3, 0x20, 0}, {0xB3, 0x31, 9}});
  const Bytes last = CommandBytes({{0, 0, 0}, {0xA4, 0x21, 0}, {0xB4, 0x32, 7}});
  const std::vector<std::string> putFirst = {"first.imf", "AUDIOT.TST",
                                             "/song", "0", "/keepall"};
  const std::vector<std::string> putLast = {"last.imf", "AUDIOT.TST", "/song",
                                            "2", "/keepall"};
  auto setUp = [&](const TempDir& dir) {
    WritePair(dir.path(), SmallPair());
    WriteFile(dir.File("first.imf"), first);
    WriteFile(dir.File("last.imf"), last);
  };
  // The songs as the archive holds them after one run and then the other.
  TempDir alone;
  setUp(alone);
  RunTool(putFirst, alone.path());
  RunTool(putLast, alone.path());
  const Bytes firstIn = SongCommandsOf(alone.path(), 6);
  const Bytes lastIn = SongCommandsOf(alone.path(), 8);
  ASSERT_FALSE(firstIn.empty() || lastIn.empty());
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    setUp(dir);
    RunningTool runs[] = {
        StartTool(putFirst, dir.path()),
        StartTool(putLast, dir.path()),
        StartTool({"AUDIOT.TST", "/list"}, dir.path()),
    };
    for (const RunningTool& run : runs) {
      ToolResult result = FinishTool(run);
      EXPECT_EQ(0, result.status) << result.out;
    }
    EXPECT_EQ(firstIn, SongCommandsOf(dir.path(), 6));
    EXPECT_EQ(lastIn, SongCommandsOf(dir.path(), 8));
    EXPECT_FALSE(FileExists(dir.File("AUDIOT.TST.quillbarrow-journal")));
    if (HasFailure()) break;  // once is enough to see it
  }
}

// A run that finds another holding the archive's folder waits, a bounded
// time, then refuses, touching nothing: not even a journal, which belongs
// to the run that holds the lock.
TEST(ArchiveCli, ARunWaitsABoundedTimeForAnotherOnTheArchive) {
  TempDir dir;
  WritePair(dir.path(), SmallPair());
  WriteFile(dir.File("AUDIOT.TST.quillbarrow-journal"), {'Q', 'B', 'J', '1'});
  WriteFile(dir.File("song.imf"), FirstSongCommands());
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(0, flock(folder, LOCK_EX));
  auto before = Snapshot(dir.path());
  ToolLimits limits;
  limits.environment = {"QUILLBARROW_TEST_LOCK_WAIT_MS=100"};
  const std::string busy =
      "ERROR: AUDIOT.TST is in use by another run of this tool, which has not "
      "finished in 10 seconds: run again once it has\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"AUDIOT.TST", "/list"}, kPairTraced.crush,
        std::vector<std::string>{"song.imf", "AUDIOT.TST", "/song", "0"}}) {
    SCOPED_TRACE(args[1]);
    ExpectToolRun(args, dir.path(), busy, 1, limits);
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
  close(folder);
}

// A packed archive is refused by its head, and by its files' sizes, before
// anything is listed or read out of it.
TEST(ArchiveCli, RefusesPackedArchivesThatDoNotCheck) {
  const struct {
    const char* name;
    size_t headEntries;  // the head cut to its first entries; 0: whole
    off_t headSize;      // the head grown, sparse, to this; 0: as it is
    std::string message;
  } cases[] = {
      {"head cut inside the sound sections", 3, 0,
       "ERROR: AUDIOHHD.TST is cut short: it holds 2 chunks, fewer than the 3 "
       "of the three sound sections its markers give\n"},
      {"head of a gigabyte", 0, off_t{1} << 30,
       "ERROR: AUDIOHHD.TST has more than 1048576 bytes, far beyond that "
       "file of any packed audio archive, and is not read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ArchiveFiles files = SmallPacked();
    if (c.headEntries != 0) files.head.resize(c.headEntries * 4);
    WritePacked(dir.path(), files);
    if (c.headSize != 0) {
      ASSERT_EQ(0, truncate(dir.File("AUDIOHHD.TST").c_str(), c.headSize));
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"AUDIO.TST", "/list"},
          std::vector<std::string>{"AUDIO.TST", "out.imf", "/song", "0"}}) {
      SCOPED_TRACE(args[1]);
      ExpectToolRun(args, dir.path(), c.message, 1);
      EXPECT_FALSE(FileExists(dir.File("out.imf")));
    }
  }
}
