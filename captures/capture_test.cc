#include "captures/capture.h"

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

// An instant's Commands handed over at once must give the song and the
// count that its writes handed over one by one give: the wait reached
// before the first, the array grown past its guess.
TEST(CaptureTest, CommandsOfAnInstantAtOnceMatchTheirWritesOneByOne) {
  const std::vector<std::vector<Command>> instants = {
      {{0x01, 0x20, 0}},
      {{0x20, 0x11, 0}, {0xA0, 0x41, 0}, {0xB0, 0x32, 0}},
      {},
      {{0xB0, 0x12, 0}, {0x43, 0x3F, 0}},
  };
  Song one;
  Song all;
  CaptureReport oneReport;
  CaptureReport allReport;
  ImportWriter byOne = BeginImport(one, oneReport, 1000, 560, 0);
  ImportWriter byAll = BeginImport(all, allReport, 1000, 560, 0);
  uint64_t time = 0;
  for (const auto& instant : instants) {
    time += 70000;  // past one Command's longest wait
    std::vector<uint8_t> commands(instant.size() * kCommandSize);
    for (size_t i = 0; i < instant.size(); ++i) {
      ASSERT_TRUE(ImportWrite(byOne, time, instant[i].reg, instant[i].value));
      WriteCommand(commands.data() + i * kCommandSize, instant[i]);
    }
    ASSERT_TRUE(
        ImportCommands(byAll, time, commands.data(), instant.size()));
  }
  ASSERT_TRUE(EndImport(byOne, time + 5));
  ASSERT_TRUE(EndImport(byAll, time + 5));
  EXPECT_EQ(one.bytes, all.bytes);
  EXPECT_EQ(6u, allReport.kept);
  EXPECT_EQ(oneReport.kept, allReport.kept);
}
