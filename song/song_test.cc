/*
 * Tests the song helpers on small hand-made Commands. Delays are totalled and extended up to the
 * 16-bit limit, and register writes gathered in a shadow are emitted as Commands and compared as a
 * dump. The last test asks IsOpl2Register about every 8-bit register number.
 */
#include "song/song.h"

#include <gtest/gtest.h>

#include <set>

#include "song/opl2.h"
#include "song/register_shadow.h"
#include "tests/test_util.h"

TEST(SongTest, SampleCountAddsEveryDelayWithoutWrapping) {
  EXPECT_EQ(0u, SampleCount(Song{}));
  EXPECT_EQ(15u, SampleCount(MakeSong({{0x20, 1, 10}, {0x40, 2, 0}, {0x60, 3, 5}})));
  // The total is 4,587,450,000, more than 32 bits can hold, so a narrower sum would fail here.
  std::vector<Command> longSong(70000, Command{0x20, 1, 65535});
  EXPECT_EQ(70000ull * 65535, SampleCount(MakeSong(longSong)));
}

TEST(SongTest, MergeWaitRefusesToPassTheLargestDelay) {
  Song song = MakeSong({{0x20, 1, 65000}});
  EXPECT_TRUE(MergeWait(song.bytes.data(), 535));
  EXPECT_EQ(65535, DelayAt(song.bytes.data()));
  EXPECT_FALSE(MergeWait(song.bytes.data(), 1));
  EXPECT_EQ(65535, DelayAt(song.bytes.data()));
}

// `wait` is a held copy of the stored delay. A refused merge must leave both at 65535, or the copy
// would stop matching the bytes.
TEST(SongTest, MergeWaitOnAHeldDelayUpdatesBothOrNeither) {
  Song song = MakeSong({{0x20, 1, 65000}});
  uint16_t wait = 65000;
  EXPECT_TRUE(MergeWait(song.bytes.data(), wait, 0));
  EXPECT_EQ(65000, wait);
  EXPECT_TRUE(MergeWait(song.bytes.data(), wait, 535));
  EXPECT_EQ(65535, wait);
  EXPECT_EQ(65535, DelayAt(song.bytes.data()));
  EXPECT_FALSE(MergeWait(song.bytes.data(), wait, 1));
  EXPECT_EQ(65535, wait);
  EXPECT_EQ(65535, DelayAt(song.bytes.data()));
}

TEST(RegisterShadowTest, SnapshotIsAscendingAndClearsOnlyWhenAsked) {
  RegisterShadow shadow;
  ClearShadow(shadow);
  uint8_t out[4 * kCommandSize];
  EXPECT_EQ(0u, EmitSnapshot(shadow, true, out));

  RecordWrite(shadow, 0xBD, 0x20);
  RecordWrite(shadow, 0x04, 0x60);
  RecordWrite(shadow, 0x40, 0x3F);
  RecordWrite(shadow, 0x04, 0x80);  // the later value wins
  // A register written with 0 still counts as written, so the snapshot must include it.
  RecordWrite(shadow, 0xFF, 0x00);
  ASSERT_EQ(4 * kCommandSize, EmitSnapshot(shadow, false, out));
  Song song;
  song.bytes.assign(out, out + sizeof out);
  EXPECT_EQ(DumpSong(MakeSong({{0x04, 0x80, 0}, {0x40, 0x3F, 0}, {0xBD, 0x20, 0}, {0xFF, 0x00, 0}})),
            DumpSong(song));

  // The snapshot before passed false and left the shadow filled, so the same four Commands come
  // out again before this call clears it.
  EXPECT_EQ(4 * kCommandSize, EmitSnapshot(shadow, true, out));
  EXPECT_FALSE(IsWritten(shadow, 0x04));
  EXPECT_EQ(0u, EmitSnapshot(shadow, true, out));
}

// The chip's registers, listed by hand from its data sheet rather than from
// the table's own loops: the operator offsets 0x06, 0x07, 0x0E and 0x0F of
// each group are holes, as is everything past the last group.
TEST(Opl2Test, TheRegisterTableHoldsTheChipsRegistersAndNoOthers) {
  std::set<int> chip = {0x01, 0x02, 0x03, 0x04, 0x08, 0xBD};
  for (int group : {0x20, 0x40, 0x60, 0x80, 0xE0})
    for (int offset : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                       0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15})
      chip.insert(group + offset);
  for (int group : {0xA0, 0xB0, 0xC0})
    for (int channel = 0; channel < 9; ++channel) chip.insert(group + channel);
  // 6 single registers + 5 groups of 18 + 3 of 9 = 123; an entry listed twice would lower the
  // count.
  ASSERT_EQ(123u, chip.size());
  for (int reg = 0; reg < 256; ++reg) {
    SCOPED_TRACE(reg);
    EXPECT_EQ(chip.count(reg) == 1, IsOpl2Register(static_cast<uint8_t>(reg)));
  }
}
