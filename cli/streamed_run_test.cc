#include "cli/streamed_run.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "song/dro.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// The example song repeated to `size` bytes, which need not be whole
// Commands: songs of more than one block, with every way to end one.
Bytes RepeatedDemo(size_t size) {
  Bytes demo = ReadFile(DemoSong());
  Bytes song;
  while (song.size() < size) song.insert(song.end(), demo.begin(), demo.end());
  song.resize(size);
  return song;
}

// A run from in.imf to out.imf in `dir`; the paths live as long as it.
struct StreamCase {
  explicit StreamCase(const TempDir& dir, bool keepAll)
      : in(dir.File("in.imf")), out(dir.File("out.imf")) {
    options.inPath = in.c_str();
    options.outPath = out.c_str();
    options.keepFirst = options.keepDummy = options.keepRedundant = keepAll;
  }
  std::string in, out;
  Options options;
};

// Temporary files included.
size_t FilesIn(const std::string& path) {
  size_t count = 0;
  DIR* dir = opendir(path.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

TEST(StreamedRunTest, EqualsTheSongLoadedWholeOverManyBlocks) {
  // Exactly one and two blocks, and songs that end inside a Command.
  for (size_t size : {kMiB, 2 * kMiB, 2 * kMiB + 2, 5 * kMiB / 2 + 3}) {
    for (bool keepAll : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (keepAll ? " bytes, /keepall" : " bytes"));
      TempDir dir;
      Bytes input = RepeatedDemo(size);
      WriteFile(dir.File("in.imf"), input);
      Song want;
      want.bytes.assign(input.begin(), input.end() - size % kCommandSize);
      size_t first = 0, dummy = 0, redundant = 0;
      if (!keepAll) {
        first = RemoveFirstVoice(want);
        dummy = RemoveDummyCommands(want);
        redundant = RemoveRedundantCommands(want);
      }

      StreamCase runCase(dir, keepAll);
      const Options& options = runCase.options;
      SongReader reader;
      ASSERT_TRUE(OpenSongReader(reader, options.inPath));
      StreamedRun run;
      ASSERT_TRUE(StartStreamedRun(options, reader, run));
      ASSERT_TRUE(StreamSong(run));
      ASSERT_EQ(0, FinishStreamedRun(run, options.outPath));
      EXPECT_EQ(want.bytes, ReadFile(dir.File("out.imf")));
      EXPECT_EQ(first, run.removed.firstVoice);
      EXPECT_EQ(dummy, run.removed.dummy);
      EXPECT_EQ(redundant, run.removed.redundant);
      EXPECT_EQ(2u, FilesIn(dir.path()));  // no temporary file is left
    }
  }
}

TEST(StreamedRunTest, OtherRunsLoadTheSongWholeAndCreateNothing) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes input;
    void (*change)(Options&);
  };
  const Bytes plain = RepeatedDemo(4096);
  Bytes capture = plain;
  std::copy(std::begin(kDroSignature), std::end(kDroSignature), capture.begin());
  // Past the first block: what it holds may lie behind a long gzip header.
  Bytes gzipStart = RepeatedDemo(2 * kMiB);
  gzipStart[0] = 0x1F;
  gzipStart[1] = 0x8B;
  const Case cases[] = {
      {"one pass kept", plain, [](Options& o) { o.keepDummy = true; }},
      {"an edit", plain, [](Options& o) { o.fixDro = true; }},
      {"a chunk output", plain, [](Options& o) { o.format = FormatChunk; }},
      {"a chunk input", {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0},
       [](Options&) {}},
      {"a capture", capture, [](Options&) {}},
      {"a long file that starts like gzip", gzipStart, [](Options&) {}},
      {"/rate", plain, [](Options& o) { o.importRate = 700; }},
      {"an input that is no file", {}, [](Options& o) { o.inPath = "."; }},
      {"an output that cannot be made", plain,
       [](Options& o) { o.outPath = "no-such-folder/out.imf"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("in.imf"), c.input);
    StreamCase runCase(dir, false);
    c.change(runCase.options);
    SongReader input;
    ASSERT_TRUE(OpenSongReader(input, runCase.options.inPath));
    StreamedRun run;
    EXPECT_FALSE(StartStreamedRun(runCase.options, input, run));
    CloseSongReader(input);
    EXPECT_EQ(1u, FilesIn(dir.path()));
  }
}
