#include "captures/capture.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/test_util.h"

TEST(CaptureTest, TickAtRoundsTheExactTimeToTheNearestTick) {
  const struct {
    uint64_t time, units;
    uint32_t rate;
    uint64_t tick;
  } cases[] = {
      {0, 1000, 560, 0},
      {1, 1000, 560, 1},  // 0.56
      {2, 1000, 560, 1},  // 1.12
      {3, 1000, 560, 2},  // 1.68: three 1 ms delays rounded alone would give 3
      {25, 1000, 20, 1},  // 0.5 rounds up
      {24, 1000, 20, 0},
      {44100, 44100, 700, 700},
      {1193180 * 3600ull, 1193180, 560, 2016000},
      // Times so long that 2 x time x rate passes 64 bits.
      {(1ull << 50) + 777, 1000, 65535, 73785850394982285ull},
      {(1ull << 44) + 12345, 1193180, 65535, 966244752032ull},
      {44100ull * 3600 * 24 * 365 + 22050, 44100, 1, 31536001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(c.tick, TickAt(c.time, c.units, c.rate));
  }
}

TEST(CaptureTest, WriterStopsAtTheLongestSongItTakes) {
  Song song;
  CaptureReport report;
  ImportWriter writer = BeginImport(song, report, 1, 1, 0);
  ASSERT_TRUE(ImportWrite(writer, kMaxImportTicks, 0xB0, 0x20));
  EXPECT_FALSE(ImportWrite(writer, kMaxImportTicks + 1, 0xB0, 0x00));
  EXPECT_FALSE(EndImport(writer, kMaxImportTicks + 1));
  ASSERT_TRUE(EndImport(writer, kMaxImportTicks));
  EXPECT_EQ(kMaxImportTicks, SampleCount(song));
  EXPECT_EQ(1u, report.kept);
  EXPECT_TRUE(report.firstChannelKeyed);
  // The opening Command and 65536 fillers carry the wait, then the write.
  EXPECT_EQ(65538 * kCommandSize, song.size());
  Command last = ReadCommand(song.bytes.data() + song.size() - kCommandSize);
  EXPECT_EQ(0xB0, last.reg);
  EXPECT_EQ(0, last.delay);
  EXPECT_EQ(1, song.rate);
}

// A write put into the instant before the writer's, once the writer has
// moved on, must give the song that the writes in the order of their ticks
// give: the wait split, a filler spent in the split replaced, the opening
// Command kept.
TEST(CaptureTest, AWritePutBeforeTheLastInstantGivesTheSongInOrder) {
  struct TimedWrite {
    uint64_t tick;
    uint8_t reg;
    uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<TimedWrite> writes;  // as they come
  };
  const Case cases[] = {
      {"into an instant a tick before",
       {{5, 0xA1, 1}, {6, 0xA2, 2}, {6, 0xA3, 3}, {5, 0xB1, 4}}},
      {"into a gap", {{5, 0xA1, 1}, {9, 0xA2, 2}, {8, 0xB1, 4}}},
      {"into the last tick of a filler",
       {{10, 0xA1, 1}, {10 + 65536, 0xA2, 2}, {10 + 65535, 0xB1, 4}}},
      {"into a gap carried by fillers",
       {{10, 0xA1, 1}, {10 + 70000, 0xA2, 2}, {10 + 69999, 0xB1, 4}}},
      {"two, in their order",
       {{5, 0xA1, 1}, {7, 0xA2, 2}, {6, 0xB1, 4}, {6, 0xB0, 0x25}}},
      {"after the opening Command", {{1, 0xA1, 1}, {0, 0xB2, 4}}},
      {"into the opening's wait", {{5, 0xA1, 1}, {4, 0xB2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TimedWrite> ordered = c.writes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TimedWrite& a, const TimedWrite& b) {
                       return a.tick < b.tick;
                     });
    Song inOrder;
    Song late;
    CaptureReport inOrderReport;
    CaptureReport lateReport;
    ImportWriter byTick = BeginImport(inOrder, inOrderReport, 560, 560, 0);
    ImportWriter asTheyCome = BeginImport(late, lateReport, 560, 560, 0);
    for (const TimedWrite& w : ordered)
      ASSERT_TRUE(ImportWrite(byTick, w.tick, w.reg, w.value));
    for (const TimedWrite& w : c.writes) {
      if (w.tick + 1 == asTheyCome.lastTick)
        ImportWriteBefore(asTheyCome, w.reg, w.value);
      else
        ASSERT_TRUE(ImportTickWrite(asTheyCome, w.tick, w.reg, w.value));
    }
    uint64_t end = byTick.lastTick + 3;
    ASSERT_TRUE(EndImport(byTick, end));
    ASSERT_TRUE(EndImport(asTheyCome, end));
    EXPECT_EQ(inOrder.bytes, late.bytes);
    EXPECT_EQ(inOrderReport.kept, lateReport.kept);
    EXPECT_EQ(inOrderReport.firstChannelKeyed, lateReport.firstChannelKeyed);
  }
}
