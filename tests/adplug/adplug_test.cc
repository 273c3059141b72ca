// Every song the tool crushes plays in AdPlug like its input: the example
// song and the real songs, for the default pipeline and each removal pass
// alone, as register timelines and as rendered samples. Run with --report
// for the README's table of the real songs, with --emulator-table for its
// table of the passes in each of AdPlug's emulators.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adplug/adplug_run.h"
#include "tests/adplug/emulator_table.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

namespace {

struct Pipeline {
  const char* name;
  std::vector<std::string> options;
  CompareOptions compare;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Pipeline& pipeline, std::ostream* out) {
  *out << pipeline.name;
}

const Pipeline kDefaultPipeline = {"Default", {}, kWithoutFirstVoice};

const Pipeline kPipelines[] = {
    kDefaultPipeline,
    {"DefaultKeepingTheFirstVoice", {"/keepfirst"}, kStrict},
    {"RemoveFirstVoiceAlone",
     {"/keepdummy", "/keepredundant"},
     kWithoutFirstVoice},
    {"RemoveDummyCommandsAlone", {"/keepfirst", "/keepredundant"}, kStrict},
    {"RemoveRedundantCommandsAlone", {"/keepfirst", "/keepdummy"}, kStrict},
};

// What the pipeline does to one song: the size of its output in the input's
// own form, and whether the output plays like the input.
struct Crushed {
  size_t before = 0;
  size_t after = 0;
  std::string difference;  // "" when it plays the same
};

Crushed Crush(const std::string& song, const Pipeline& pipeline) {
  TempDir dir;
  Crushed crushed;
  std::string own = dir.File("own" + Extension(song));
  std::string chunk = dir.File("chunk" + Extension(song));
  crushed.difference = RunQuillbarrow(song, own, pipeline.options, dir);
  if (crushed.difference.empty())
    crushed.difference = CrushForAdPlug(song, chunk, pipeline.options, dir);
  if (crushed.difference.empty())
    crushed.difference = PlayAlike(song, chunk, pipeline.compare);
  crushed.before = ReadFile(song).size();
  crushed.after = ReadFile(own).size();
  return crushed;
}

double PercentSaved(const Crushed& c) {
  if (c.before == 0) return 0.0;
  return 100.0 *
         (static_cast<double>(c.before) - static_cast<double>(c.after)) /
         static_cast<double>(c.before);
}

class PipelineTest : public testing::TestWithParam<Pipeline> {};

}  // namespace

TEST_P(PipelineTest, EverySongPlaysLikeItsInput) {
  const Pipeline& pipeline = GetParam();
  for (const std::string& song : Songs()) {
    SCOPED_TRACE(song);
    Crushed crushed = Crush(song, pipeline);
    std::printf("%-32s %6zu -> %6zu bytes, %4.1f%% saved, %s\n",
                BaseName(song).c_str(), crushed.before, crushed.after,
                PercentSaved(crushed),
                crushed.difference.empty() ? "plays the same" : "DIFFERS");
    EXPECT_EQ("", crushed.difference);
  }
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
}

INSTANTIATE_TEST_SUITE_P(AdPlug, PipelineTest, testing::ValuesIn(kPipelines),
                         [](const testing::TestParamInfo<Pipeline>& p) {
                           return std::string(p.param.name);
                         });

TEST(AdPlugTest, ABrokenOutputIsReportedAsDifferent) {
  for (const std::string& song : Songs()) {
    SCOPED_TRACE(song);
    TempDir dir;
    std::string out = dir.File("crushed" + Extension(song));
    ASSERT_EQ("", CrushForAdPlug(song, out, {"/keepfirst"}, dir));
    ASSERT_EQ("", PlayAlike(song, out, kStrict));
    Bytes broken = ReadFile(out);
    BreakOneDelay(broken);
    WriteFile(out, broken);
    EXPECT_NE("", PlayAlike(song, out, kStrict));
    EXPECT_NE("", PlayAlike(song, out, kWithoutFirstVoice));
  }
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
}

namespace {

// A rate at which the emulator still resolves every tick of a 700 Hz song
// into several samples, and which keeps the test quick.
constexpr unsigned kSampleRate = 11025;

// "" when both files render to the same samples, else where they part.
std::string SoundAlike(const std::string& reference,
                       const std::string& candidate,
                       Emulator emulator = Emulator::kSatoh) {
  std::vector<int16_t> a, b;
  std::string problem =
      RenderSong(ReadFile(reference), reference, kSampleRate, a, emulator);
  if (problem.empty())
    problem =
        RenderSong(ReadFile(candidate), candidate, kSampleRate, b, emulator);
  if (!problem.empty() || a == b) return problem;
  size_t at =
      std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return "samples differ from sample " + std::to_string(at) + " of " +
         std::to_string(a.size()) + " (candidate " + std::to_string(b.size()) +
         ")";
}

}  // namespace

// The emulator hears what the timelines leave out: whether every write of
// an instant lands before the next sample, and what the chip does with it.
TEST(AdPlugTest, CrushedSongsRenderToTheSameSamples) {
  for (const std::string& song : Songs()) {
    SCOPED_TRACE(song);
    TempDir dir;
    std::string crushed = dir.File("crushed" + Extension(song));
    ASSERT_EQ("", CrushForAdPlug(song, crushed, {"/keepfirst"}, dir));
    EXPECT_EQ("", SoundAlike(song, crushed));
    if (song != DemoSong()) continue;
    Bytes broken = ReadFile(crushed);
    BreakOneDelay(broken);
    WriteFile(crushed, broken);
    EXPECT_NE("", SoundAlike(song, crushed));
  }
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
}

// Woody's emulator, adplay's default, starts a keyed operator with the
// waveform selected at that moment, so it hears the order of an instant's
// writes: the same-instant pass writes the key registers after the rest of
// each instant, and every song renders as before.
TEST(AdPlugTest, TheSameInstantPassRendersTheSameInWoodysEmulator) {
  for (const std::string& song : Songs()) {
    SCOPED_TRACE(song);
    TempDir dir;
    std::string crushed = dir.File("crushed" + Extension(song));
    ASSERT_EQ("", CrushForAdPlug(song, crushed, {"/keepfirst", "/keepredundant"},
                                 dir));
    EXPECT_EQ("", SoundAlike(song, crushed, Emulator::kWoody));
  }
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
}

namespace {

// The README's table: the default pipeline on every real song.
int PrintReport() {
  std::vector<std::string> songs = RealSongs();
  if (songs.empty()) {
    std::printf("ERROR: %s\n", MissingSongsReason().c_str());
    return 1;
  }
  std::printf(
      "| song | bytes before | bytes after | saved | plays the same |\n"
      "|---|---:|---:|---:|---|\n");
  bool allSame = true;
  for (const std::string& song : songs) {
    Crushed c = Crush(song, kDefaultPipeline);
    allSame = allSame && c.difference.empty();
    std::printf("| %s | %zu | %zu | %.1f%% | %s |\n", BaseName(song).c_str(),
                c.before, c.after, PercentSaved(c),
                c.difference.empty() ? "yes" : "NO");
  }
  return allSame ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--report") return PrintReport();
  if (argc == 2 && std::string(argv[1]) == "--emulator-table")
    return PrintEmulatorTable();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
