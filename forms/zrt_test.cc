/*
 * Checks the ZRT writer and reader against files spelled out byte by byte. Songs are lists of
 * Commands; Group and Spill give the packed bytes expected for them, and ZrtFile adds the header.
 * The first test goes from song to file and back, the second probes the size limit, and the last
 * two feed the reader unusual files and broken ones. DecodeZrt empties the file it reads, so the
 * tables' files are copied first.
 */
#include "forms/zrt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

// `count` Commands with distinct register/value pairs, all with delay 0 but
// the last, which has `lastDelay`.
Commands ZeroDelayRun(size_t count, uint16_t lastDelay) {
  Commands run;
  // The register starts over after 192 Commands and the value after 256, so a pair comes back only
  // after 768; Commands lost or swapped at a split would show.
  for (size_t i = 0; i < count; ++i)
    run.push_back(Command{static_cast<uint8_t>(0x20 + i % 0xC0),
                          static_cast<uint8_t>(i), 0});
  // Needs a count of at least 1, since an empty run has no last Command.
  run.back().delay = lastDelay;
  return run;
}

// The packed group of `commands` with the given delay byte.
Bytes Group(const Commands& commands, uint8_t delay) {
  // The count is one byte, so a group may have 255 Commands at most; longer runs are split by the
  // caller.
  Bytes group = {static_cast<uint8_t>(commands.size()), delay};
  for (const Command& c : commands) group.insert(group.end(), {c.reg, c.value});
  return group;
}

// `count` groups of count 0 with the given delay byte.
Bytes Spill(size_t count, uint8_t delay) {
  Bytes groups;
  for (size_t i = 0; i < count; ++i) groups.insert(groups.end(), {0, delay});
  return groups;
}

const Command kA = {0x20, 0x01, 0};
const Command kB = {0x40, 0x3F, 0};
const Command kC = {0x60, 0xF4, 0};
const Command kD = {0xB0, 0x32, 0};

Command After(Command c, uint16_t delay) {
  c.delay = delay;
  return c;
}

struct PackCase {
  const char* name;
  Commands song;
  Bytes data;  // the groups, without the header
};

}  // namespace

TEST(ZrtTest, PacksEachInstantAsAGroupAndReadsItBack) {
  // With a delayed kA behind them, the 300 Commands split into 255 and then 46: the 45 left over
  // and kA, whose wait of 1 closes the group.
  const Commands run300 = ZeroDelayRun(300, 0);
  // The 255th Command also carries the wait, so both reasons to end a group meet; no empty group
  // may follow.
  const Commands group255 = ZeroDelayRun(255, 3);
  // A wait fills the group's own delay byte up to 255 and spills the rest: 511 is 255 + 255 + 1,
  // and 65535 is 257 * 255, one group and 256 spilled ones. Exact multiples such as 510 leave no
  // group of delay 0 behind.
  const PackCase cases[] = {
      {"empty song", {}, {}},
      {"cycle of three opening the song",
       {kA, kB, After(kC, 5), kD},
       Join({Group({kA, kB, kC}, 5), Group({kD}, 0)})},
      {"cycle of three after a wait",
       {After(kD, 7), kA, kB, After(kC, 5), After(kD, 1)},
       Join({Group({kD}, 7), Group({kA, kB, kC}, 5), Group({kD}, 0)})},
      {"cycle of three ends the song: its wait is not stored",
       {After(kD, 7), kA, kB, After(kC, 5)},
       Join({Group({kD}, 7), Group({kA, kB, kC}, 0)})},
      {"300 zero-delay Commands split after 255",
       Join({run300, {After(kA, 1), kB}}),
       Join({Group(Commands(run300.begin(), run300.begin() + 255), 0),
             Group(Join({Commands(run300.begin() + 255, run300.end()), {kA}}),
                   1),
             Group({kB}, 0)})},
      {"255 Commands ending on a wait make one group", Join({group255, {kB}}),
       Join({Group(group255, 3), Group({kB}, 0)})},
      {"wait of 600 in the middle",
       {After(kA, 600), kB},
       Join({Group({kA}, 255), Spill(1, 255), Spill(1, 90), Group({kB}, 0)})},
      {"wait of 600 at the end is not stored",
       {After(kA, 1), After(kB, 600)},
       Join({Group({kA}, 1), Group({kB}, 0)})},
      {"wait of 255",
       {After(kA, 255), kB},
       Join({Group({kA}, 255), Group({kB}, 0)})},
      {"wait of 256",
       {After(kA, 256), kB},
       Join({Group({kA}, 255), Spill(1, 1), Group({kB}, 0)})},
      {"wait of 510",
       {After(kA, 510), kB},
       Join({Group({kA}, 255), Spill(1, 255), Group({kB}, 0)})},
      {"wait of 511",
       {After(kA, 511), kB},
       Join({Group({kA}, 255), Spill(1, 255), Spill(1, 1), Group({kB}, 0)})},
      {"wait of 65535",
       {After(kA, 65535), kB},
       Join({Group({kA}, 255), Spill(256, 255), Group({kB}, 0)})},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = MakeSong(c.song);
    song.rate = 700;
    FileImage packed;
    ASSERT_TRUE(EncodeZrt(song, packed).ok());
    EXPECT_EQ(ZrtFile(700, c.data), packed.built);
    EXPECT_EQ(0u, packed.commandsSize);

    Song back;
    // This empties packed.built, so the packed bytes have to be compared before it.
    ASSERT_TRUE(DecodeZrt(packed.built, back).ok());
    EXPECT_EQ(DumpSong(WithoutLastWait(song)), DumpSong(back));
    EXPECT_EQ(700, back.rate);
  }
}

TEST(ZrtTest, RefusesDataOf65528BytesOrMore) {
  // Groups of 255 zero-delay Commands take 512 bytes; 127 of them and a last
  // group of 250 take 65526 bytes.
  const Commands justFits = ZeroDelayRun(127 * 255 + 250, 0);
  // One pair more gives 65528 bytes. Data grows in steps of two, so 65526 is the most that the
  // limit of 65527 lets through.
  const Commands oneMore = ZeroDelayRun(127 * 255 + 251, 0);
  // A wait of 65535 takes a group and 256 spilled groups: 516 bytes with its
  // Command. They count towards the limit like any other group.
  Commands longWaits(126, Command{0x20, 0x01, 65535});
  // 126 * 516 = 65016 bytes, and a group of 254 takes 510 more: 65526. One Command more makes it
  // 65528.
  const Commands spilledFits = Join({longWaits, ZeroDelayRun(254, 0)});
  const Commands spilledTooLong = Join({longWaits, ZeroDelayRun(255, 0)});
  const struct {
    const char* name;
    Commands song;
    size_t dataLength;  // 0: refused
  } cases[] = {
      {"65526 bytes of data", justFits, 65526},
      {"65528 bytes of data", oneMore, 0},
      {"65526 bytes with spilled waits", spilledFits, 65526},
      {"65528 bytes with spilled waits", spilledTooLong, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileImage packed;
    // Old content that EncodeZrt has to clear even when it refuses the song.
    packed.built = {1, 2, 3};
    FormStatus status = EncodeZrt(MakeSong(c.song), packed);
    if (c.dataLength == 0) {
      EXPECT_EQ(FormError::kZrtTooLarge, status.error);
      EXPECT_TRUE(packed.built.empty());
      continue;
    }
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(kZrtHeaderSize + c.dataLength, packed.built.size());
    EXPECT_EQ(c.dataLength, ReadU16LE(packed.built.data() + kZrtLengthOffset));
  }
}

TEST(ZrtTest, ReadingKeepsEveryTick) {
  const Command kFiller = {0x00, 0x00, 0};
  // 65534 bytes of data, more than the writer allows: 127 groups of 255 and
  // one of 254 zero-delay Commands.
  const Commands largest = ZeroDelayRun(127 * 255 + 254, 0);
  Bytes largestData;
  // Cuts the run into groups of at most 255: 127 * 512 + 510 = 65534 bytes, which the u16 length
  // can still hold.
  for (size_t i = 0; i < largest.size(); i += 255) {
    size_t end = std::min(i + 255, largest.size());
    Bytes group =
        Group(Commands(largest.begin() + i, largest.begin() + end), 0);
    largestData.insert(largestData.end(), group.begin(), group.end());
  }
  ASSERT_EQ(65534u, largestData.size());
  // Waits add up while they fit: 5 + 7 + 9 = 21. At 65535 the next 10 no longer fits, so a filler
  // starts with 10 and grows by 20 to 30. With no Command yet, a leading wait becomes a filler,
  // even one of 0.
  const struct {
    const char* name;
    Bytes file;
    Commands song;
    uint16_t rate;
  } cases[] = {
      {"rate 0 reads as 560", ZrtFile(0, {}), {}, 560},
      {"bytes after the data are ignored",
       ZrtFile(600, Group({kA}, 0), Group({kB}, 0)),
       {kA},
       600},
      {"count-0 groups lengthen the Command before them",
       ZrtFile(560, Join({Group({kA}, 5), Spill(1, 7), Spill(1, 9),
                          Group({kB}, 0)})),
       {After(kA, 21), kB},
       560},
      {"waits beyond 65535 go on in a filler",
       ZrtFile(560, Join({Group({kA}, 255), Spill(256, 255), Spill(1, 10),
                          Spill(1, 20), Group({kB}, 0)})),
       {After(kA, 65535), After(kFiller, 30), kB},
       560},
      {"leading silence is kept in a filler",
       ZrtFile(560, Join({Spill(1, 0), Spill(1, 5), Group({kA}, 3)})),
       {After(kFiller, 5), After(kA, 3)},
       560},
      {"even a leading wait of 0",
       ZrtFile(560, Join({Spill(1, 0), Group({kA}, 0)})),
       {kFiller, kA},
       560},
      {"count-0 groups after the last Commands are not read",
       ZrtFile(560, Join({Group({kA}, 2), Spill(3, 200)})),
       {After(kA, 2)},
       560},
      {"count-0 groups only", ZrtFile(560, Spill(2, 9)), {}, 560},
      {"any data length the groups fill", ZrtFile(560, largestData), largest,
       560},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    song.rate = 700;  // the file's rate replaces whatever the song held
    Bytes file = c.file;
    ASSERT_TRUE(DecodeZrt(file, song).ok());
    EXPECT_EQ(DumpSong(MakeSong(c.song)), DumpSong(song));
    EXPECT_EQ(c.rate, song.rate);
  }
}

TEST(ZrtTest, RejectsMalformedFilesWithoutReadingPastTheData) {
  const Bytes headerOnly = ZrtFile(560, {});
  const Bytes oneGroup = ZrtFile(560, Group({kA}, 0));
  // ZrtFile's third argument lies after the data and is not counted in the data length. The group
  // {1, 0} asks for 4 bytes where the length is 2; a count of 255 asks for 512 where it is 4.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"magic alone", Bytes(headerOnly.begin(), headerOnly.begin() + 4)},
      {"header cut short", Bytes(headerOnly.begin(), headerOnly.begin() + 7)},
      {"fewer data bytes than the data length",
       Bytes(oneGroup.begin(), oneGroup.end() - 1)},
      // The pair the group asks for lies after the data: it must not be read.
      {"group runs past the data length", ZrtFile(560, {1, 0}, {0x20, 0x01})},
      {"group header cut by the data length",
       ZrtFile(560, Join({Group({kA}, 0), {0}}), {0, 0, 0})},
      {"count far past the data length", ZrtFile(560, {255, 0, 0x20, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Content and a rate that a failed read has to leave alone, like the file itself.
    Song song = MakeSong({{0x20, 0x01, 3}});
    song.rate = 700;
    Bytes file = c.file;
    EXPECT_EQ(FormError::kZrtInvalid, DecodeZrt(file, song).error);
    EXPECT_EQ(c.file, file);
    EXPECT_EQ("reg=20 val=01 delay=3\n", DumpSong(song));
    EXPECT_EQ(700, song.rate);
  }
}
