// Songs edited by the tool, and songs packed as ZRT and unpacked again, play
// in AdPlug as the input's timeline predicts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/adplug/adplug_run.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

namespace {

const char kZrtTooLarge[] = "ERROR: ZRT size exceeds 64k\n";

// The packed form does not store the last wait.
const CompareOptions kUnstoredFinalWait{false, false, true};

}  // namespace

TEST(AdPlugZrtTest, RoundTripPlaysAlikeApartFromTheLastWait) {
  std::string tooLarge;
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
        tooLarge += " " + BaseName(song) + " " + pass;
        continue;
      }
      ASSERT_EQ("", problem);
      ASSERT_EQ("", CrushForAdPlug(packed, back, {"/keepall"}, dir));
      EXPECT_EQ("", PlayAlike(song, back, kUnstoredFinalWait));
    }
  }
  std::printf("Too large to pack, not checked:%s\n", tooLarge.c_str());
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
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
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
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
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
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
  SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED();
}
