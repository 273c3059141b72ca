#include "cli/streamed_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "captures/dro.h"
#include "files/song_file.h"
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
  explicit StreamCase(const TempDir& dir, const RemovalSet& kept = {})
      : in(dir.File("in.imf")), out(dir.File("out.imf")) {
    options.inPath = in.c_str();
    options.outPath = out.c_str();
    options.kept = kept;
  }
  std::string in, out;
  Options options;
};

// The song `input` as the tool loads it whole, after the steps `kept` leaves
// on, in turn.
Song LoadedWhole(const Bytes& input, const RemovalSet& kept,
                 RemovedBytes& removed) {
  Song want;
  want.bytes.assign(input.begin(), input.end() - input.size() % kCommandSize);
  removed = RemoveInTurn(want, ~kept);
  return want;
}

}  // namespace

TEST(StreamedRunTest, EqualsTheSongLoadedWholeAtEveryBlockBoundary) {
  // Empty, inside one block, exactly one and two blocks, a Command cut by a
  // block's end, songs that end inside a Command; from memory read in any
  // pieces, with every set of removal steps, from the default run to
  // /keepall.
  const size_t sizes[] = {0,        3,        kMiB - 2,     kMiB,
                          kMiB + 1, 2 * kMiB, 2 * kMiB + 2, 5 * kMiB / 2 + 3};
  for (size_t size : sizes) {
    const Bytes input = RepeatedDemo(size);
    for (size_t piece : {size_t{0}, size_t{4093}}) {
      for (const RemovalSet& kept : EverySetOfSteps()) {
        SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " +
                     std::to_string(piece) + ", kept " + kept.to_string());
        RemovedBytes want;
        const Song whole = LoadedWhole(input, kept, want);
        ByteSource source = MemorySource(input.data(), input.size(), piece);
        PlainBlocks blocks;
        ASSERT_TRUE(StartPlainBlocks(blocks, source));
        RemovalStream removal;
        StartRemovalStream(removal, ~kept);
        Bytes out;
        ASSERT_TRUE(RemoveInBlocks(blocks, removal,
                                   [&out](const uint8_t* data, size_t n) {
                                     out.insert(out.end(), data, data + n);
                                   }));
        EXPECT_EQ(whole.bytes, out);
        EXPECT_EQ(want, StreamRemoved(removal));
      }
    }
  }
}

TEST(StreamedRunTest, ReplacesTheOutputAndLeavesNoTemporaryFile) {
  const Bytes input = RepeatedDemo(2 * kMiB + 2);
  for (const RemovalSet& kept : {RemovalSet(), RemovalSet().set()}) {
    SCOPED_TRACE("kept " + kept.to_string());
    TempDir dir;
    WriteFile(dir.File("in.imf"), input);
    WriteFile(dir.File("out.imf"), {1, 2, 3});
    RemovedBytes want;
    const Song whole = LoadedWhole(input, kept, want);
    StreamCase runCase(dir, kept);
    const RunPlan plan = PlanRun(runCase.options);
    ByteSource source;
    ASSERT_TRUE(OpenInput(source, plan.options.inPath));
    StreamedRun run;
    ASSERT_TRUE(StartStreamedRun(plan, source, run));
    ASSERT_TRUE(StreamSong(run, plan.options.inPath));
    ASSERT_EQ(0, FinishStreamedRun(run, plan.options.outPath));
    EXPECT_EQ(whole.bytes, ReadFile(dir.File("out.imf")));
    EXPECT_EQ(want, run.removed);
    EXPECT_EQ(2u, ListFolder(dir.path()).size());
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
      {"an edit", plain, [](Options& o) { o.fixDro = true; }},
      {"a chunk output", plain, [](Options& o) { o.format = FormatChunk; }},
      {"a chunk input",
       {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0},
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
    StreamCase runCase(dir);
    c.change(runCase.options);
    ByteSource input;
    ASSERT_TRUE(OpenInput(input, runCase.options.inPath));
    StreamedRun run;
    EXPECT_FALSE(StartStreamedRun(PlanRun(runCase.options), input, run));
    CloseSource(input);
    EXPECT_EQ(1u, ListFolder(dir.path()).size());
  }
}
