// Every real capture, imported by the tool, plays in AdPlug's IMF player as
// the capture itself plays: in AdPlug's own player for its form wherever
// that reads it right, else as the test's own reader decodes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "song/song.h"
#include "tests/adplug/adplug_run.h"
#include "tests/adplug/capture_player.h"
#include "tests/adplug/capture_reader.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

namespace {

// What an import is checked against: the capture's timeline in its own
// units, from AdPlug's player or, where that misreads the capture, from the
// test's reader.
struct Reference {
  Timeline timeline;
  std::string adplugMisreads;  // "" when the timeline is AdPlug's
};

std::string ReferenceFor(const std::string& capture, Reference& reference) {
  Bytes file = ReadFile(capture);
  CaptureReading reading;
  std::string problem = ReadCapture(file, reading);
  if (!problem.empty()) return "the test's reader refuses it: " + problem;
  reference.adplugMisreads = reading.adplugMisreads;
  if (!reading.adplugMisreads.empty()) {
    reference.timeline = reading.timeline;
    return "";
  }
  problem = RecordCaptureTimeline(file, capture, reference.timeline);
  return problem.empty() ? "" : "AdPlug cannot play it: " + problem;
}

// The lengths are compared apart from the rest: the import ends on the tick
// nearest the capture's end, so they agree within half a tick.
const CompareOptions kLengthApart{false, false, true};

bool WithinHalfATick(uint64_t ticks, unsigned rate, uint64_t time,
                     unsigned units) {
  // |ticks / rate - time / units| <= 1 / (2 * rate), in whole numbers.
  uint64_t a = 2 * ticks * units, b = 2 * time * rate;
  return (a > b ? a - b : b - a) <= units;
}

struct Import {
  const char* name;
  std::vector<std::string> options;
  const char* out;
  unsigned rate;  // Hz the import must be timed in
};

void PrintTo(const Import& import, std::ostream* out) { *out << import.name; }

const Import kImports[] = {
    {"KeepAll", {"/keepall"}, "song.imf", 560},
    {"KeepAllAsWlf", {"/keepall"}, "song.wlf", 700},
    {"KeepAllAt1000Hz", {"/keepall", "/rate", "1000"}, "song.imf", 1000},
    {"KeepAllAsWlfAtTheRateAsked",
     {"/keepall", "/rate", "560"},
     "song.wlf",
     560},
    // Every VGM sample on a tick of its own; longer silences need fillers.
    {"KeepAllAt44100Hz", {"/keepall", "/rate", "44100"}, "song.imf", 44100},
    // Many writes on one tick: a key switched off and on again joins one
    // instant, in order.
    {"KeepAllAt18Hz", {"/keepall", "/rate", "18"}, "song.imf", 18},
};

// "" when the song at `path`, timed at `rate`, plays like `reference`.
std::string PlaysLike(const Timeline& reference, const std::string& path,
                      unsigned rate) {
  Timeline song;
  std::string problem = RecordTimelineFile(path, song);
  if (!problem.empty()) return "AdPlug cannot play the import: " + problem;
  // AdPlug takes the rate from the name only; the ticks do not depend on it.
  song.rate = rate;
  Timeline expected = AtRate(Rebased(reference, song.initial), rate);
  problem = CompareTimelines(expected, song, kLengthApart);
  if (!problem.empty()) return problem;
  if (!WithinHalfATick(song.length, rate, reference.length, reference.rate))
    return "lengths differ: the capture lasts " +
           std::to_string(reference.length) + " units of 1/" +
           std::to_string(reference.rate) + " s, the import " +
           std::to_string(song.length) + " ticks";
  return "";
}

class CaptureImportTest : public testing::TestWithParam<Import> {};

}  // namespace

TEST(CaptureTest, TheTestsReaderAgreesWithAdPlugWhereAdPlugReadsRight) {
  REQUIRE_REAL_CAPTURES();
  for (const std::string& capture : RealCaptures()) {
    SCOPED_TRACE(capture);
    Bytes file = ReadFile(capture);
    CaptureReading reading;
    ASSERT_EQ("", ReadCapture(file, reading));
    if (reading.declaresLength) {
      EXPECT_EQ(reading.declaredLength + HeaderLengthMissedBy(capture),
                reading.timeline.length)
          << "the length its header gives";
    }
    Timeline played;
    std::string problem = RecordCaptureTimeline(file, capture, played);
    std::printf(
        "%-16s %-8s %6zu instants, %s\n", BaseName(capture).c_str(),
        reading.form.c_str(), reading.timeline.instants.size(),
        reading.adplugMisreads.empty()
            ? "AdPlug plays it as the reader reads it"
            : ("AdPlug misreads it: " + reading.adplugMisreads).c_str());
    if (reading.adplugMisreads.empty()) {
      EXPECT_EQ("", problem);
      EXPECT_EQ("", CompareTimelines(Rebased(reading.timeline, played.initial),
                                     played, CompareOptions{}));
    } else if (reading.adplugCannotOpen) {
      EXPECT_NE("", problem) << "AdPlug opens it, yet is said not to";
    } else {
      EXPECT_EQ("", problem);
      EXPECT_NE("", CompareTimelines(Rebased(reading.timeline, played.initial),
                                     played, CompareOptions{}))
          << "AdPlug plays it as the reader reads it, yet is said to misread "
             "it";
    }
  }
}

TEST_P(CaptureImportTest, PlaysLikeTheCapture) {
  REQUIRE_REAL_CAPTURES();
  const Import& import = GetParam();
  for (const std::string& capture : RealCaptures()) {
    SCOPED_TRACE(capture);
    Reference reference;
    ASSERT_EQ("", ReferenceFor(capture, reference));
    TempDir dir;
    std::string out = dir.File(import.out);
    ASSERT_EQ("", RunQuillbarrow(capture, out, import.options, dir));
    std::string difference = PlaysLike(reference.timeline, out, import.rate);
    std::printf("%-16s %s, %s\n", BaseName(capture).c_str(),
                reference.adplugMisreads.empty() ? "against AdPlug's player"
                                                 : "against the test's reader",
                difference.empty() ? "plays the same" : "DIFFERS");
    EXPECT_EQ("", difference);
  }
}

INSTANTIATE_TEST_SUITE_P(AdPlug, CaptureImportTest, testing::ValuesIn(kImports),
                         [](const testing::TestParamInfo<Import>& p) {
                           return std::string(p.param.name);
                         });

TEST(CaptureTest, AnImportOneTickOffIsReportedAsDifferent) {
  REQUIRE_REAL_CAPTURES();
  for (const std::string& capture : RealCaptures()) {
    SCOPED_TRACE(capture);
    Reference reference;
    ASSERT_EQ("", ReferenceFor(capture, reference));
    TempDir dir;
    std::string out = dir.File("song.imf");
    ASSERT_EQ("", RunQuillbarrow(capture, out, {"/keepall"}, dir));
    Bytes broken = ReadFile(out);
    BreakOneDelay(broken);
    WriteFile(out, broken);
    EXPECT_NE("", PlaysLike(reference.timeline, out, 560));
  }
}

TEST(CaptureTest, TheDefaultPipelinePlaysLikeTheKeepAllImportButTheFirstVoice) {
  REQUIRE_REAL_CAPTURES();
  constexpr size_t kLargestChunk = 65535;
  for (const std::string& capture : RealCaptures()) {
    SCOPED_TRACE(capture);
    TempDir dir;
    std::string all = dir.File("all.imf"), crushed = dir.File("crushed.imf");
    ASSERT_EQ("", RunQuillbarrow(capture, all, {"/keepall"}, dir));
    ASSERT_EQ("", RunQuillbarrow(capture, crushed, {}, dir));
    std::string difference = PlayAlike(all, crushed, kWithoutFirstVoice);
    size_t before = ReadFile(all).size(), after = ReadFile(crushed).size();
    std::printf(
        "%-16s %6zu Commands imported, %6zu crushed (%5zu dropped), "
        "%s a chunk, %s\n",
        BaseName(capture).c_str(), before / kCommandSize, after / kCommandSize,
        (before - after) / kCommandSize,
        after <= kLargestChunk ? "fits" : "too large for",
        difference.empty() ? "plays the same" : "DIFFERS");
    EXPECT_EQ("", difference);
  }
}

// Players take a song whose first word is not 0 for an AUDIOT chunk: an
// imported song opens with the filler 00 00 d whatever the passes do.
TEST(CaptureTest, EveryImportOpensWithTheFillerAfterEveryPass) {
  REQUIRE_REAL_CAPTURES();
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"/keepall"},
      {"/keepfirst"},
      {"/keepdummy"},
      {"/keepredundant"},
      {"/fixdro"},
      {"/truncate", "10", "200"},
      {"/convert", "560", "700"},
      {"/convert", "560", "140", "/keepall"},
  };
  for (const std::string& capture : RealCaptures()) {
    SCOPED_TRACE(capture);
    for (const std::vector<std::string>& options : runs) {
      SCOPED_TRACE(options.empty() ? "default" : options[0]);
      TempDir dir;
      std::string out = dir.File("song.imf");
      ASSERT_EQ("", RunQuillbarrow(capture, out, options, dir));
      Bytes song = ReadFile(out);
      ASSERT_GE(song.size(), kCommandSize);
      EXPECT_EQ(0, song[0]);
      EXPECT_EQ(0, song[1]);
    }
  }
}
