#include "cli/run_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/edits.h"
#include "cli/pipeline.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// A run from in.imf to out.imf in `dir`; the paths live as long as it.
struct PlanCase {
  explicit PlanCase(const TempDir& dir)
      : in(dir.File("in.imf")), out(dir.File("out.imf")) {
    options.inPath = in.c_str();
    options.outPath = out.c_str();
  }
  std::string in, out;
  Options options;
};

// Runs `plan` and returns what it printed.
std::string Printed(const RunPlan& plan, int& status) {
  testing::internal::CaptureStdout();
  status = RunPlanned(plan);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A song that each removal step alone shortens: a first-channel write, a
// value overwritten within its instant, a value written again.
const Commands kEveryStepRemoves = {{0x20, 0x01, 0}, {0x41, 0x01, 0},
                                    {0x41, 0x02, 1}, {0x42, 0x03, 1},
                                    {0x42, 0x03, 1}, {0x43, 0x01, 2}};

bool appendedAWrite = false;

// An edit the tool does not have, put in a plan as a new option would be.
bool AppendAWrite(const Options&, Song& song) {
  appendedAWrite = true;
  AppendCommand(song.bytes, Command{0x60, 0x0F, 7});
  return true;
}

}  // namespace

TEST(RunPlanTest, EditsAreListedInTheirFixedOrderAndOnlyRunsWithoutOneStream) {
  TempDir dir;
  const struct {
    const char* name;
    void (*change)(Options&);
    std::vector<Edit> edits;
    bool streams;
  } cases[] = {
      {"the default run", [](Options&) {}, {}, true},
      {"/keepall", [](Options& o) { o.kept.set(); }, {}, true},
      {"/keepdummy", [](Options& o) { o.kept.set(kRemoveDummy); }, {}, true},
      {"/nochunk", [](Options& o) { o.format = FormatPlain; }, {}, true},
      {"/chunk", [](Options& o) { o.format = FormatChunk; }, {}, false},
      {"/zrt",
       [](Options& o) {
         o.format = FormatZrt;
         o.zrtRate = 560;
       },
       {},
       false},
      {"/rate", [](Options& o) { o.importRate = 700; }, {}, false},
      {"/fixdro", [](Options& o) { o.fixDro = true; }, {RunFixDro}, false},
      {"/truncate",
       [](Options& o) { o.truncate = true; },
       {RunTruncate},
       false},
      {"/convert", [](Options& o) { o.convert = true; }, {RunConvert}, false},
      {"all three edits",
       [](Options& o) { o.convert = o.truncate = o.fixDro = true; },
       {RunFixDro, RunTruncate, RunConvert},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanCase run(dir);
    c.change(run.options);
    RunPlan plan = PlanRun(run.options);
    EXPECT_EQ(c.edits, plan.edits);
    EXPECT_EQ(c.streams, MayStream(plan));
  }
}

// A new edit needs nothing but its row in the plan's table to run on every
// input: a plan that holds an edit never streams, so the edit cannot be
// skipped on a plain file.
TEST(RunPlanTest, AnEditAddedToAPlanRunsOnAPlainInput) {
  TempDir dir;
  const Bytes input = PlainFile({{0x41, 0x01, 3}});
  WriteFile(dir.File("in.imf"), input);
  PlanCase run(dir);
  run.options.kept.set();
  RunPlan plan = PlanRun(run.options);
  ASSERT_TRUE(MayStream(plan));
  plan.edits.push_back(AppendAWrite);
  EXPECT_FALSE(MayStream(plan));

  appendedAWrite = false;
  int status = -1;
  Printed(plan, status);
  EXPECT_EQ(0, status);
  EXPECT_TRUE(appendedAWrite);
  EXPECT_EQ(Join<uint8_t>({input, CommandBytes({{0x60, 0x0F, 7}})}),
            ReadFile(dir.File("out.imf")));
}

// Every row of kRemovalSteps runs in every run that leaves it on, streamed
// or loaded whole, and is reported there; a step cannot be added without its
// row (kRemovalStepCount sizes the table, the set and the counts), so a new
// one runs everywhere. The song must give each step something to remove.
TEST(RunPlanTest, EveryRemovalStepRunsInEveryRunThatKeepsItOn) {
  const Song song = MakeSong(Join<Command>({{{0, 0, 0}}, kEveryStepRemoves}));
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    Song alone = song;
    EXPECT_LT(0u, kRemovalSteps[i].remove(alone)) << kRemovalSteps[i].name;
  }
  TempDir dir;
  WriteFile(dir.File("in.imf"), song.bytes);
  for (const RemovalSet& steps : EverySetOfSteps()) {
    Song want = song;
    const RemovedBytes removed = RemoveInTurn(want, steps);
    std::string lines;
    for (size_t i = 0; i < kRemovalStepCount; ++i) {
      if (!steps[i]) continue;
      lines += std::string(kRemovalSteps[i].name) + " removed " +
               std::to_string(removed[i]) + " bytes (" +
               std::to_string(removed[i] / kCommandSize) + " commands).\n";
    }
    for (SongFormat format : {FormatPlain, FormatChunk}) {
      SCOPED_TRACE("steps " + steps.to_string() +
                   (format == FormatPlain ? ", streamed" : ", loaded whole"));
      PlanCase run(dir);
      run.options.kept = ~steps;
      run.options.format = format;
      const RunPlan plan = PlanRun(run.options);
      EXPECT_EQ(format == FormatPlain, MayStream(plan));
      int status = -1;
      std::string printed = Printed(plan, status);
      EXPECT_EQ(0, status);
      EXPECT_NE(std::string::npos, printed.find(lines)) << printed;
      Bytes wantFile =
          format == FormatPlain ? want.bytes : ChunkFile(want.bytes);
      EXPECT_EQ(wantFile, ReadFile(dir.File("out.imf")));
    }
  }
}
