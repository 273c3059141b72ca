// The recorder and the comparison on small songs, played through AdPlug.

#include "tests/adplug/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/bytes.h"
#include "song/song.h"
#include "tests/test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two bytes made first hold the length word, which counts only what follows it and not itself.
// A song of five 4-byte Commands gets the bytes 14 00 in front. The word has 16 bits, so the cast
// would wrap for songs over 65535 bytes; the ones here have a handful of Commands.
Bytes ChunkFile(const Song& song) {
  Bytes file(2);
  WriteU16LE(file.data(), static_cast<uint16_t>(song.size()));
  file.insert(file.end(), song.bytes.begin(), song.bytes.end());
  return file;
}

// Plain data as real plain files have it: opening with an empty Command, so
// that AdPlug does not take the first word for a chunk length.
Bytes PlainFile(const Song& song) {
  // The four zero bytes decode as a write of 0 to register 0 with no wait, so they move no later
  // tick and the same instants can be expected from both file forms.
  Bytes file(kCommandSize, 0);
  file.insert(file.end(), song.bytes.begin(), song.bytes.end());
  return file;
}

// The name matters beyond messages: AdPlug takes the rate from its extension, 560 Hz for .imf and
// 700 Hz for .wlf. A failed recording is noted without ending the test, so the caller still gets
// whatever the timeline then holds.
Timeline Recorded(const Bytes& file, const std::string& name = "song.imf") {
  Timeline timeline;
  std::string problem = RecordTimeline(file, name, timeline);
  EXPECT_EQ("", problem);
  return timeline;
}

}  // namespace

TEST(TimelineTest, RecordsEachInstantAsAdPlugPlaysIt) {
  // Each Command is register, value and the wait after the write. The waits 5, 0, 3, 0 and 7 put
  // the writes at ticks 0, 5, 5, 8 and 8 and sum to the length of 15. At tick 8 register B1 ends
  // on the 31 it already held, so no register is listed there, only the two key changes.
  const Song song = MakeSong({{0x20, 0x01, 5},
                              {0x40, 0x02, 0},
                              {0xB1, 0x31, 3},
                              {0xB1, 0x11, 0},
                              {0xB1, 0x31, 7}});
  // The player's reset writes 0x20 to register 0x01 before the song plays.
  const std::string instants =
      "0: 20=01\n"
      "5: 40=02 b1=31 | keys b1=31\n"
      "8: | keys b1=11 b1=31\n";
  Timeline chunk = Recorded(ChunkFile(song));
  // What the reset wrote is kept in the initial registers and not in instant 0, which is why the
  // line for tick 0 lists 20=01 alone.
  EXPECT_EQ(0x20, chunk.initial[0x01]);
  EXPECT_EQ("rate 560 Hz, 3 instants, length 15 ticks\n" + instants,
            DescribeTimeline(chunk));
  EXPECT_EQ("rate 560 Hz, 3 instants, length 15 ticks\n" + instants,
            DescribeTimeline(Recorded(PlainFile(song))));
  // Another extension changes the rate but no tick: instants are counted in player ticks, not in
  // seconds.
  EXPECT_EQ("rate 700 Hz, 3 instants, length 15 ticks\n" + instants,
            DescribeTimeline(Recorded(ChunkFile(song), "song.wlf")));

  // A chunk that ends the file is played too, and one with a trailer alike.
  Bytes trailer = ChunkFile(song);
  // The trailer is as long as one Command, so if the player ran past the counted length it would
  // show up as one more write, of 61 to register 74.
  trailer.insert(trailer.end(), {'t', 'a', 'g', 0});
  EXPECT_EQ(DescribeTimeline(chunk), DescribeTimeline(Recorded(trailer)));
}

TEST(TimelineTest, SongsAdPlugCannotPlayAreReported) {
  // One timeline serves all the calls below. Only the successful recording of one.imf is looked at
  // afterwards; the refusals are judged by the returned text.
  Timeline timeline;
  // Its loader refuses a file without a whole Command; an empty song
  // therefore cannot be checked in AdPlug.
  EXPECT_EQ("AdPlug's IMF loader refused it",
            RecordTimeline({}, "empty.imf", timeline));
  // Three bytes are one short of a Command.
  EXPECT_EQ("AdPlug's IMF loader refused it",
            RecordTimeline({0, 0, 0x20}, "short.imf", timeline));
  // The first word is zero, so this is plain data with one empty Command. It still makes an
  // instant at tick 0, but one with nothing to list after the colon.
  EXPECT_EQ("", RecordTimeline({0, 0, 0, 0}, "one.imf", timeline));
  EXPECT_EQ("rate 560 Hz, 1 instants, length 0 ticks\n0:\n",
            DescribeTimeline(timeline));
  // The length word says 8, yet one whole Command and half of another follow. The recorder must
  // report this itself rather than compare a song that was cut.
  EXPECT_EQ(
      "its chunk length is 8 bytes but only 6 follow",
      RecordTimeline({8, 0, 0x20, 1, 0, 0, 0x40, 0x3F}, "cut.imf", timeline));
  EXPECT_EQ("could not open /nonexistent/song.imf",
            RecordTimelineFile("/nonexistent/song.imf", timeline));
}

namespace {

// The options are filled by position: leave the first voice out, let the candidate start earlier,
// accept a last wait that was not stored. Reordering the fields of CompareOptions would change
// what these constants mean without an error.
const CompareOptions kStrict{};
const CompareOptions kWithoutFirstVoice{true, false, false};
const CompareOptions kCrushed{true, true, false};
const CompareOptions kUnstoredFinalWait{false, false, true};

// The two sides are not interchangeable: the options forgive what a candidate lost, never what the
// reference lacks, and the expected text names the sides.
struct ComparisonCase {
  const char* name;
  std::vector<Command> reference;
  std::vector<Command> candidate;
  CompareOptions options;
  std::string difference;  // "" for equivalent
};

}  // namespace

// Each row plays both songs and expects either no difference or the exact text for the earliest
// one. Registers are compared by the values held after an instant, so order and repeated writes
// inside it do not count. Key changes are compared in order, but separately for each channel,
// except that channel 7 and the rhythm register share one sequence.
TEST(TimelineTest, ComparisonFindsTheFirstAudibleDifference) {
  // Key changes show only the bits that matter: B1=31 appears as b1:20 and B1=11 as b1:00. In the
  // shifted rows the reference sets register 21 at tick 10 and the candidate at 0, so the
  // candidate is laid 10 ticks later. One that lasts 9 ticks then ends at 19 instead of 20. A
  // shift the other way, where the candidate starts later, is refused.
  const ComparisonCase cases[] = {
      {"the same song",
       {{0x20, 0x01, 5}, {0xB1, 0x31, 3}},
       {{0x20, 0x01, 5}, {0xB1, 0x31, 3}},
       kStrict,
       ""},
      {"one instant's writes in another order",
       {{0x20, 0x01, 0}, {0x40, 0x02, 5}, {0x60, 0x03, 1}},
       {{0x40, 0x02, 0}, {0x20, 0x01, 5}, {0x60, 0x03, 1}},
       kStrict,
       ""},
      {"a write of the value held, dropped with its wait merged",
       {{0x20, 0x01, 5}, {0x20, 0x01, 3}, {0x40, 0x02, 1}},
       {{0x20, 0x01, 8}, {0x40, 0x02, 1}},
       kStrict,
       ""},
      {"a wait one tick longer",
       {{0x20, 0x01, 5}, {0x40, 0x02, 3}},
       {{0x20, 0x01, 6}, {0x40, 0x02, 3}},
       kStrict,
       "tick 5 (reference instant 1, candidate instant none), registers "
       "reference vs candidate: 40: 02 vs 00"},
      {"the last wait changed",
       {{0x20, 0x01, 5}, {0x40, 0x02, 3}},
       {{0x20, 0x01, 5}, {0x40, 0x02, 4}},
       kStrict,
       "lengths differ: reference 8 ticks, candidate 9 ticks"},
      {"a value changed",
       {{0x20, 0x01, 5}, {0x40, 0x02, 3}},
       {{0x20, 0x02, 5}, {0x40, 0x02, 3}},
       kStrict,
       "tick 0 (reference instant 0, candidate instant 0), registers "
       "reference vs candidate: 20: 01 vs 02"},
      {"a retrigger lost after the first instant",
       {{0x20, 0x01, 5}, {0xB1, 0x31, 5}, {0xB1, 0x11, 0}, {0xB1, 0x31, 5}},
       {{0x20, 0x01, 5}, {0xB1, 0x31, 5}, {0xB1, 0x31, 5}},
       kStrict,
       "tick 10 (reference instant 2, candidate instant 2), key changes of "
       "channel 1: reference b1:00 b1:20, candidate none"},
      {"a retrigger in the first instant, where the chip is still silent",
       {{0xB1, 0x31, 0}, {0xB1, 0x11, 0}, {0xB1, 0x31, 5}, {0x20, 0x01, 1}},
       {{0xB1, 0x31, 5}, {0x20, 0x01, 1}},
       kStrict,
       ""},
      {"rhythm mode and channel 7's key in another order at the start",
       {{0xBD, 0x20, 0}, {0xB7, 0x31, 5}, {0x20, 0x01, 1}},
       {{0xB7, 0x31, 0}, {0xBD, 0x20, 5}, {0x20, 0x01, 1}},
       kStrict,
       "tick 0 (reference instant 0, candidate instant 0), key changes of "
       "channel 7 and rhythm: reference bd:20 b7:20, candidate b7:20 bd:20"},
      {"a write that leaves the key as it is",
       {{0x20, 0x01, 5}, {0xB1, 0x31, 5}, {0xB1, 0x32, 0}, {0xB1, 0x31, 5}},
       {{0x20, 0x01, 5}, {0xB1, 0x31, 5}, {0xB1, 0x31, 5}},
       kStrict,
       ""},
      {"two channels keyed in another order",
       {{0x20, 0x01, 5}, {0xB1, 0x31, 0}, {0xB2, 0x31, 5}},
       {{0x20, 0x01, 5}, {0xB2, 0x31, 0}, {0xB1, 0x31, 5}},
       kStrict,
       ""},
      {"a drum key and channel 7's key in another order",
       {{0x20, 0x01, 5}, {0xBD, 0x21, 0}, {0xB7, 0x20, 5}},
       {{0x20, 0x01, 5}, {0xB7, 0x20, 0}, {0xBD, 0x21, 5}},
       kStrict,
       "tick 5 (reference instant 1, candidate instant 1), key changes of "
       "channel 7 and rhythm: reference bd:21 b7:20, candidate b7:20 bd:21"},
      {"the first voice dropped",
       {{0x20, 0x01, 0}, {0x21, 0x01, 5}, {0xB0, 0x31, 5}},
       {{0x21, 0x01, 10}},
       kStrict,
       "tick 0 (reference instant 0, candidate instant 0), registers "
       "reference vs candidate: 20: 01 vs 00"},
      {"the first voice dropped, left out of the comparison",
       {{0x20, 0x01, 0}, {0x21, 0x01, 5}, {0xB0, 0x31, 5}},
       {{0x21, 0x01, 10}},
       kWithoutFirstVoice,
       ""},
      {"the first voice dropped with the silence it led with",
       {{0x20, 0x01, 10}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       {{0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       kCrushed,
       ""},
      {"leading silence dropped where no shift is allowed",
       {{0x20, 0x01, 10}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       {{0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       kWithoutFirstVoice,
       "tick 0 (reference instant 0, candidate instant 0), registers "
       "reference vs candidate: 21: 00 vs 01"},
      {"leading silence shortened by less than the first voice led with",
       {{0x20, 0x01, 10}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       {{0x00, 0x00, 3}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       kCrushed,
       ""},
      {"a candidate that starts later",
       {{0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       {{0x00, 0x00, 3}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       kCrushed,
       "the candidate starts 3 ticks later than the reference"},
      {"a shifted song that ends early",
       {{0x20, 0x01, 10}, {0x21, 0x01, 5}, {0xB1, 0x31, 5}},
       {{0x21, 0x01, 5}, {0xB1, 0x31, 4}},
       kCrushed,
       "lengths differ: reference 20 ticks, candidate 9 ticks starting at 10"},
      {"the last wait not stored",
       {{0x20, 0x01, 5}, {0x40, 0x02, 3}},
       {{0x20, 0x01, 5}, {0x40, 0x02, 0}},
       kUnstoredFinalWait,
       ""},
  };
  for (const ComparisonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both songs take the default .imf name, so the rates are equal and cannot hide the difference
    // a row is about.
    Timeline reference = Recorded(ChunkFile(MakeSong(c.reference)));
    Timeline candidate = Recorded(ChunkFile(MakeSong(c.candidate)));
    EXPECT_EQ(c.difference, CompareTimelines(reference, candidate, c.options));
  }
}

TEST(TimelineTest, SongsAreComparedAtTheSameRate) {
  // The same bytes are recorded under two names. Every tick and register agrees, so without a
  // check of the rate a song played a quarter faster would pass as equivalent.
  const Song song = MakeSong({{0x20, 0x01, 5}, {0x40, 0x02, 3}});
  EXPECT_EQ("rates differ: reference 560 Hz, candidate 700 Hz",
            CompareTimelines(Recorded(ChunkFile(song), "a.imf"),
                             Recorded(ChunkFile(song), "b.wlf"), kStrict));
}

TEST(TimelineTest, ExcerptIsWhatTheCutSongPlays) {
  // The writes fall at ticks 0, 10 and 15, and the song is 20 ticks long.
  const Timeline song = Recorded(ChunkFile(
      MakeSong({{0x20, 0x01, 10}, {0x40, 0x02, 5}, {0x60, 0x03, 5}})));
  struct {
    // The start is included and the stop is not: from 10 until 15 the write at tick 10 is in and
    // the one at 15 is out.
    uint64_t start, stop;
    // Writes before the start are gathered at tick 0, so the cut opens with the registers the song
    // would have had there: from 17 until 19 all three come at once. From 3 until 12, register 40
    // follows after 10 - 3 = 7 ticks and 2 more remain. The closing write repeats a value already
    // held and makes no audible difference.
    std::vector<Command> cut;
  } const cases[] = {
      {0, 12, {{0x20, 0x01, 10}, {0x40, 0x02, 2}, {0x40, 0x02, 0}}},
      {3, 12, {{0x20, 0x01, 7}, {0x40, 0x02, 2}, {0x40, 0x02, 0}}},
      {10, 15, {{0x20, 0x01, 0}, {0x40, 0x02, 5}, {0x40, 0x02, 0}}},
      {3, 8, {{0x20, 0x01, 5}}},
      {17, 19, {{0x20, 0x01, 0}, {0x40, 0x02, 0}, {0x60, 0x03, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " until " + std::to_string(c.stop));
    EXPECT_EQ("",
              CompareTimelines(Excerpt(song, c.start, c.stop),
                               Recorded(ChunkFile(MakeSong(c.cut))), kStrict));
  }
  // The counterpart to the matches above: the excerpt lasts 12 - 3 = 9 ticks and this song 7 + 3 =
  // 10, so one surplus tick must be noticed.
  EXPECT_EQ(
      "lengths differ: reference 9 ticks, candidate 10 ticks",
      CompareTimelines(
          Excerpt(song, 3, 12),
          Recorded(ChunkFile(MakeSong({{0x20, 0x01, 7}, {0x40, 0x02, 3}}))),
          kStrict));
}

TEST(TimelineTest, RetimedKeepsTheConversionsRounding) {
  // Five waits of 3 ticks at 700 Hz are 2.4 ticks each at 560 Hz; the
  // running total in double precision falls just below 12 at the end.
  const Timeline song = Recorded(ChunkFile(MakeSong({{0x20, 0x01, 3},
                                                     {0x21, 0x01, 3},
                                                     {0x22, 0x01, 3},
                                                     {0x23, 0x01, 3},
                                                     {0x24, 0x01, 3}})),
                                 "song.wlf");
  // The running totals 2.4, 4.8, 7.2, 9.6 and just under 12 are cut down to 2, 4, 7, 9 and 11, and
  // their steps are these waits. Rounding each wait by itself would give 2 every time, and exact
  // arithmetic would make the last one 3.
  const Timeline converted = Recorded(ChunkFile(MakeSong({{0x20, 0x01, 2},
                                                          {0x21, 0x01, 2},
                                                          {0x22, 0x01, 3},
                                                          {0x23, 0x01, 2},
                                                          {0x24, 0x01, 2}})));
  // The converted song carries the default .imf name and so plays at 560 Hz, the rate Retimed is
  // asked for; otherwise the rates would differ before any tick was compared.
  EXPECT_EQ("", CompareTimelines(Retimed(song, 560), converted, kStrict));

  // Waits that round to nothing join their instant to the next one: ticks
  // 0, 1, 5 and 6 at 700 Hz fall on 0, 0, 4 and 4 at 560 Hz, and the
  // key-off and key-on at 5 and 6 become a retrigger within one instant.
  const Timeline retrigger = Recorded(ChunkFile(MakeSong({{0x20, 0x01, 1},
                                                          {0xB1, 0x31, 4},
                                                          {0xB1, 0x11, 1},
                                                          {0xB1, 0x31, 1}})),
                                      "song.wlf");
  // The whole length, 7 ticks at 700 Hz, is 5.6 at 560 Hz and becomes 5, so one tick is left after
  // the retrigger at 4.
  EXPECT_EQ("",
            CompareTimelines(Retimed(retrigger, 560),
                             Recorded(ChunkFile(MakeSong({{0x20, 0x01, 0},
                                                          {0xB1, 0x31, 4},
                                                          {0xB1, 0x11, 0},
                                                          {0xB1, 0x31, 1}}))),
                             kStrict));
  // Register B1 holds 31 at tick 4 in both songs, so only the key changes can tell them apart.
  // This shows that Retimed keeps the key-off when it joins two instants, and that the match above
  // did not pass for want of looking.
  EXPECT_EQ(
      "tick 4 (reference instant 1, candidate instant 1), key changes "
      "of channel 1: reference b1:00 b1:20, candidate none",
      CompareTimelines(
          Retimed(retrigger, 560),
          Recorded(ChunkFile(
              MakeSong({{0x20, 0x01, 0}, {0xB1, 0x31, 4}, {0xB1, 0x31, 1}}))),
          kStrict));
}
