// The archive runs end to end on small pairs built here: the listing, the
// refusals, songs in and out, and a write stopped at each of its steps.

#include <dirent.h>
#include <sys/stat.h>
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

// Every file in `dir` with its bytes: what a refused run must leave as it
// was.
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
  std::map<std::string, Bytes> files;
  DIR* d = opendir(dir.c_str());
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") files[name] = ReadFile(dir + "/" + name);
  }
  closedir(d);
  return files;
}

ArchiveBytes SmallPair() { return JoinChunks(SmallArchiveChunks()); }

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
  auto before = Snapshot(dir.path());
  ToolResult result = RunTool({"AUDIOT.TST", "/list"}, dir.path());
  EXPECT_EQ(kBanner + std::string(kListing), result.out);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(before, Snapshot(dir.path()));
  // Names match in any case, as copies of the games vary.
  WriteFile(dir.File("audiohed.tst"), ReadFile(dir.File("AUDIOHED.TST")));
  unlink(dir.File("AUDIOHED.TST").c_str());
  EXPECT_EQ(0, RunTool({"AUDIOT.TST", "/LIST"}, dir.path()).status);
}

struct Malformed {
  const char* name;
  ArchiveBytes pair;
  bool withHeader;
  std::string message;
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
  return cases;
}

TEST(ArchiveCli, RefusesPairsThatDoNotCheckAndWritesNothing) {
  for (const Malformed& c : MalformedPairs()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePair(dir.path(), c.pair);
    if (!c.withHeader) unlink(dir.File("AUDIOHED.TST").c_str());
    WriteFile(dir.File("song.imf"), PlainFile({{0xA1, 0x10, 5}}));
    auto before = Snapshot(dir.path());
    // Each refused before anything else; a song read out has said where
    // from first.
    const struct {
      std::vector<std::string> args;
      const char* before;
    } runs[] = {
        {{"AUDIOT.TST", "/list"}, ""},
        {{"AUDIOT.TST", "AUDIOT.TST", "/song", "all"}, ""},
        {{"song.imf", "AUDIOT.TST", "/song", "2"}, ""},
        {{"AUDIOT.TST", "out.imf", "/song", "0"},
         "Loading IMF song from AUDIOT.TST\n"},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(run.args[1]);
      ToolResult result = RunTool(run.args, dir.path());
      EXPECT_EQ(kBanner + std::string(run.before) + c.message, result.out);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ(before, Snapshot(dir.path()));
    }
  }
}

}  // namespace
