/*
 * Feeds ReadRaw small captures built in memory and checks both what it imports and how it refuses.
 * Each test is a table passed to a shared helper together with ReadRaw itself, so a new case needs
 * only a new row.
 */
#include "captures/raw_capture.h"

#include <gtest/gtest.h>

#include "tests/capture_files.h"

namespace {

// At 100 Hz a tick of clock 11932 lasts 1.00001 IMF ticks.
constexpr uint16_t kClock = 11932;

}  // namespace

// Each expected command is register, value and the delay after it. With the clock change, 2 ticks
// at 11932 and 2 at twice that make 2 + 4 = 6 IMF ticks. With clock 0, 140607 ticks do not fit one
// 16-bit delay and become 65535 + 65535 + 9537, the last two on empty commands.
TEST(RawCaptureTest, ImportsPairsWaitsAndClockChanges) {
  ExpectImports(
      {
          {"writes, a wait and the end",
           RawFile(kClock, {0x01, 0x20, 0x05, 0x00, 0x2A, 0xB0, 0xFF, 0xFF,
                            0x33, 0x40}),
           100,
           {{0, 0, 0}, {0x20, 0x01, 5}, {0xB0, 0x2A, 0}},
           2,
           0},
          {"a wait of 0 lasts 256",
           RawFile(kClock, {0x01, 0x20, 0x00, 0x00}),
           100,
           {{0, 0, 0}, {0x20, 0x01, 256}},
           1,
           0},
          {"a clock change retimes the waits after it",
           RawFile(kClock, Join<uint8_t>({{0x01, 0x20, 0x02, 0x00, 0x00, 0x02},
                                          U16(2 * kClock),
                                          {0x02, 0x00, 0x03, 0x40}})),
           100,
           {{0, 0, 0}, {0x20, 0x01, 6}, {0x40, 0x03, 0}},
           2,
           0},
          {"the second chip dropped",
           RawFile(kClock, {0x02, 0x02, 0x01, 0x20, 0x01, 0x02, 0x05, 0x40,
                            0x07, 0x02}),
           100,
           {{0, 0, 0}, {0x40, 0x05, 0}},
           1,
           1},
          {"no end marker",
           RawFile(kClock, {0x01, 0x20, 0x03, 0x00}),
           100,
           {{0, 0, 0}, {0x20, 0x01, 3}},
           1,
           0},
          // 256 x 65535 cycles are 140607.1 ticks at 10000 Hz; a clock of
          // 0x10000 would give 140609.3.
          {"clock 0 stands for 0xFFFF",
           RawFile(0, {0x01, 0x20, 0x00, 0x00}),
           10000,
           {{0, 0, 0}, {0x20, 0x01, 65535}, {0, 0, 65535}, {0, 0, 9537}},
           1,
           0},
      },
      ReadRaw);
}

// The numbers after each error are its details: 10 bytes needed but 9 there, then file offsets.
// The cut clock change is reported at 10, where its pair starts; the lone byte lies at 12, after
// the 10-byte header and one pair.
TEST(RawCaptureTest, RefusesMalformedCaptures) {
  Bytes header = RawFile(kClock, {});
  ExpectRefusals(
      {
          {"a signature without its clock",
           Bytes(header.begin(), header.begin() + 9),
           FormError::kHeaderCutShort,
           {10, 9}},
          {"a clock change cut off",
           RawFile(kClock, {0x00, 0x02, 0x34}),
           FormError::kRawClockCutShort,
           {10}},
          {"a lone byte at the end",
           RawFile(kClock, {0x01, 0x20, 0x05}),
           FormError::kCommandCutShort,
           {12}},
      },
      ReadRaw);
}
