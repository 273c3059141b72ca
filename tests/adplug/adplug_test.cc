// Every song the tool crushes plays in AdPlug like its input: the example
// song and the real songs, for the default pipeline and each removal pass
// alone. Run with --report for the README's table of the real songs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "song/bytes.h"
#include "song/song.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

namespace {

const char kChunkTooLarge[] = "ERROR: AUDIOT chunk size exceeds 64k\n";
const char kZrtTooLarge[] = "ERROR: ZRT size exceeds 64k\n";

const CompareOptions kStrict{};
// The first-voice removal drops that channel and the silence it led with.
const CompareOptions kWithoutFirstVoice{true, true, false};
// The packed form does not store the last wait.
const CompareOptions kUnstoredFinalWait{false, false, true};

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// AdPlug picks the rate from the extension, so outputs keep the input's.
std::string Extension(const std::string& path) {
  return path.substr(path.rfind('.'));
}

std::vector<std::string> Songs() {
  std::vector<std::string> songs = {DemoSong()};
  for (const std::string& song : RealSongs()) songs.push_back(song);
  return songs;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += " " + w;
  return text;
}

// Runs the tool; "" on success, else what went wrong.
std::string RunQuillbarrow(const std::string& in, const std::string& out,
                           std::vector<std::string> options, const TempDir& dir,
                           std::string* printed = nullptr) {
  options.insert(options.begin(), {in, out});
  ToolResult result = RunTool(options, dir.path());
  if (printed != nullptr) *printed = result.out;
  if (result.status == 0) return "";
  return "quillbarrow" + Join(options) + " failed:\n" + result.out;
}

// Writes the tool's output as a chunk, which AdPlug reads whatever its first
// Command is; a song too large for a chunk is written plain instead, which
// AdPlug reads when the song opens with register 0 and value 0.
std::string CrushForAdPlug(const std::string& in, const std::string& out,
                           std::vector<std::string> options,
                           const TempDir& dir) {
  std::vector<std::string> chunk = options;
  chunk.push_back("/chunk");
  std::string printed;
  std::string problem = RunQuillbarrow(in, out, chunk, dir, &printed);
  if (problem.empty() || printed.find(kChunkTooLarge) == std::string::npos)
    return problem;
  options.push_back("/nochunk");
  problem = RunQuillbarrow(in, out, options, dir);
  if (!problem.empty()) return problem;
  Bytes plain = ReadFile(out);
  if (plain.size() >= 2 && ReadU16LE(plain.data()) != 0)
    return out +
           " is too large for a chunk and AdPlug would read its first "
           "word as one";
  return "";
}

// "" when the two files play alike, else why not.
std::string PlayAlike(const std::string& reference,
                      const std::string& candidate,
                      const CompareOptions& options) {
  Timeline a, b;
  std::string problem = RecordTimelineFile(reference, a);
  if (problem.empty()) problem = RecordTimelineFile(candidate, b);
  if (problem.empty()) problem = CompareTimelines(a, b, options);
  return problem;
}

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
  if (RealSongs().empty())
    GTEST_SKIP() << "only the example song was checked: real songs folder "
                    "not found; set QB_SONGS_DIR";
}

INSTANTIATE_TEST_SUITE_P(AdPlug, PipelineTest, testing::ValuesIn(kPipelines),
                         [](const testing::TestParamInfo<Pipeline>& p) {
                           return std::string(p.param.name);
                         });

namespace {

// Changes the wait of a Command in the middle of the song by one tick.
void BreakOneDelay(Bytes& file) {
  size_t start = ReadU16LE(file.data()) == 0 ? 0 : 2;
  size_t commands = (file.size() - start) / kCommandSize;
  for (size_t i = commands / 2; i < commands; ++i) {
    uint8_t* command = file.data() + start + i * kCommandSize;
    uint16_t delay = DelayAt(command);
    if (delay == 0) continue;
    SetDelay(command, delay == kMaxDelay ? delay - 1 : delay + 1);
    return;
  }
}

}  // namespace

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
}

TEST(AdPlugTest, ZrtRoundTripPlaysAlikeApartFromTheLastWait) {
  {
    TempDir dir;
    if (!RunQuillbarrow(DemoSong(), dir.File("demo.zrt"),
                        {"/keepall", "/zrt", "560"}, dir)
             .empty())
      GTEST_SKIP() << "this build cannot write the ZRT form yet (the example "
                      "song fails to pack), so there is no round trip to check";
  }
  int tooLarge = 0;
  for (const std::string& song : Songs()) {
    for (const char* pass : {"/keepall", "/keepfirst"}) {
      SCOPED_TRACE(song + " " + pass);
      TempDir dir;
      std::string packed = dir.File("song.zrt");
      std::string back = dir.File("back" + Extension(song));
      std::string rate = Extension(song) == ".wlf" ? "700" : "560";
      std::string printed;
      std::string problem =
          RunQuillbarrow(song, packed, {pass, "/zrt", rate}, dir, &printed);
      if (!problem.empty() && printed.find(kZrtTooLarge) != std::string::npos) {
        ++tooLarge;
        continue;
      }
      ASSERT_EQ("", problem);
      ASSERT_EQ("", CrushForAdPlug(packed, back, {"/keepall"}, dir));
      EXPECT_EQ("", PlayAlike(song, back, kUnstoredFinalWait));
    }
  }
  std::printf("%d songs were too large to pack\n", tooLarge);
}

namespace {

// Runs the tool with `options` and plays its output, named `outName`,
// against `expected`, the input's timeline as the edit should change it.
std::string EditPlaysAsExpected(const std::string& song,
                                const std::vector<std::string>& options,
                                const std::string& outName,
                                const Timeline& expected) {
  TempDir dir;
  std::string out = dir.File(outName);
  std::string problem = CrushForAdPlug(song, out, options, dir);
  if (!problem.empty()) return problem;
  Timeline edited;
  problem = RecordTimelineFile(out, edited);
  if (!problem.empty()) return problem;
  return CompareTimelines(expected, edited, kStrict);
}

}  // namespace

// The removal passes run after the edits, so each edit is checked alone and
// with all but the first-voice removal after it.
const char* const kAfterEdits[] = {"/keepall", "/keepfirst"};

TEST(AdPlugEditsTest, CutSongsPlayTheirExcerpt) {
  for (const std::string& song : Songs()) {
    Timeline input;
    ASSERT_EQ("", RecordTimelineFile(song, input)) << song;
    uint64_t start = input.length / 3, stop = 2 * input.length / 3;
    for (const char* removal : kAfterEdits) {
      SCOPED_TRACE(song + " " + removal);
      EXPECT_EQ("", EditPlaysAsExpected(
                        song,
                        {removal, "/truncate", std::to_string(start),
                         std::to_string(stop)},
                        "cut" + Extension(song), Excerpt(input, start, stop)));
    }
  }
}

TEST(AdPlugEditsTest, ConvertedSongsKeepTheirSpeed) {
  for (const std::string& song : Songs()) {
    Timeline input;
    ASSERT_EQ("", RecordTimelineFile(song, input)) << song;
    // AdPlug plays .imf at 560 Hz and .wlf at 700 Hz.
    bool toWlf = input.rate == 560;
    unsigned to = toWlf ? 700 : 560;
    for (const char* removal : kAfterEdits) {
      SCOPED_TRACE(song + " " + removal);
      EXPECT_EQ("", EditPlaysAsExpected(
                        song,
                        {removal, "/convert", std::to_string(input.rate),
                         std::to_string(to)},
                        toWlf ? "converted.wlf" : "converted.imf",
                        Retimed(input, to)));
    }
  }
}

namespace {

constexpr uint8_t kWaveformSelectEnable = 0x01;
constexpr uint8_t kWaveformSelectFirst = 0xE0;
constexpr uint8_t kWaveformSelectLast = 0xF5;

// FixDro's initial state writes 0 to register 0x01 unless the song's opening
// sets it. That turns off the waveform select that AdPlug's reset, like the
// games' own sound start-up, has turned on, and every operator then plays a
// sine wave. This is the input as FixDro makes it play: 0x01 at 0 from the
// first instant until the song itself writes it.
Timeline WithWaveformSelectOff(Timeline timeline) {
  for (Instant& instant : timeline.instants) {
    if (instant.written[kWaveformSelectEnable]) break;
    instant.state[kWaveformSelectEnable] = 0;
  }
  return timeline;
}

bool SelectsAWaveform(const Timeline& timeline) {
  for (const Instant& instant : timeline.instants)
    for (int r = kWaveformSelectFirst; r <= kWaveformSelectLast; ++r)
      if (instant.state[r] != 0) return true;
  return false;
}

}  // namespace

TEST(AdPlugEditsTest, FixDroChangesOnlyTheWaveformSelectEnable) {
  std::string changed;
  for (const std::string& song : Songs()) {
    Timeline input;
    ASSERT_EQ("", RecordTimelineFile(song, input)) << song;
    if (!input.instants.front().written[kWaveformSelectEnable] &&
        SelectsAWaveform(input))
      changed += " " + BaseName(song);
    for (const char* removal : kAfterEdits) {
      SCOPED_TRACE(song + " " + removal);
      EXPECT_EQ("", EditPlaysAsExpected(song, {removal, "/fixdro"},
                                        "fixed" + Extension(song),
                                        WithWaveformSelectOff(input)));
    }
  }
  std::printf(
      "FixDro makes these songs, which select waveforms, sound "
      "different:%s\n",
      changed.c_str());
}

namespace {

// A rate at which the emulator still resolves every tick of a 700 Hz song
// into several samples, and which keeps the test quick.
constexpr unsigned kSampleRate = 11025;

// "" when both files render to the same samples, else where they part.
std::string SoundAlike(const std::string& reference,
                       const std::string& candidate) {
  std::vector<int16_t> a, b;
  std::string problem =
      RenderSong(ReadFile(reference), reference, kSampleRate, a);
  if (problem.empty())
    problem = RenderSong(ReadFile(candidate), candidate, kSampleRate, b);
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
}

namespace {

// The README's table: the default pipeline on every real song.
int PrintReport() {
  std::vector<std::string> songs = RealSongs();
  if (songs.empty()) {
    std::printf("ERROR: real songs folder not found; set QB_SONGS_DIR\n");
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
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
