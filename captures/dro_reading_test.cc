#include "captures/dro_reading.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "song/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every time a reading of `data` from `at` to its end can add, by trying
// both ways at every 01 byte.
void AllTimes(const Bytes& data, size_t at, uint64_t time,
              std::set<uint64_t>& times) {
  size_t left = data.size() - at;
  if (left == 0) {
    times.insert(time);
    return;
  }
  uint8_t code = data[at];
  if (code == 0x01 && left >= 3)
    AllTimes(data, at + 3, time + ReadU16LE(&data[at + 1]) + 1u, times);
  if (left < 2) return;
  if (code == 0x00)
    AllTimes(data, at + 2, time + data[at + 1] + 1u, times);
  else if (code != 0x01 || data[at + 1] == 0x00 || data[at + 1] == 0x20)
    AllTimes(data, at + 2, time, times);
}

// The time the reading marked in `reading` adds up to, or -1 when it does
// not end at the data's last byte.
int64_t TimeOf(const Bytes& data, const DroReading& reading) {
  uint64_t time = 0;
  size_t at = 0;
  while (at < data.size()) {
    size_t length = data[at] == 0x01 && IsLongWait(reading, at) ? 3 : 2;
    if (data.size() - at < length) return -1;
    if (data[at] == 0x00) time += data[at + 1] + 1u;
    if (length == 3) time += ReadU16LE(&data[at + 1]) + 1u;
    at += length;
  }
  return static_cast<int64_t>(time);
}

}  // namespace

// Small data of nothing but ambiguous bytes, against every reading there is.
TEST(DroReadingTest, FindsTheNearestOfAllReadings) {
  std::mt19937 random(18);
  const uint8_t kBytes[] = {0x00, 0x01, 0x01, 0x20, 0xB0};
  for (int round = 0; round < 500; ++round) {
    Bytes data(random() % 40);
    for (uint8_t& b : data) b = kBytes[random() % sizeof kBytes];
    std::set<uint64_t> times;
    AllTimes(data, 0, 0, times);
    uint32_t target = random() % 20000;
    SCOPED_TRACE(round);
    DroReading reading;
    ASSERT_EQ(!times.empty(),
              FindDroReading(data.data(), data.size(), target, reading));
    if (times.empty()) continue;
    // The nearest, the shorter of two.
    uint64_t best = *times.begin();
    for (uint64_t t : times) {
      uint64_t d = t > target ? t - target : target - t;
      uint64_t bestD = best > target ? best - target : target - best;
      if (d < bestD) best = t;
    }
    EXPECT_EQ(best, reading.time);
    EXPECT_EQ(static_cast<int64_t>(best), TimeOf(data, reading));
  }
}

// Data long enough to be traced back over many stretches, in readings that
// branch at every other byte; the reading found must be one that ends at
// the last byte and adds up to what the search says.
TEST(DroReadingTest, TracesLongDataBackThroughEveryStretch) {
  std::mt19937 random(20);
  const uint8_t kBytes[] = {0x00, 0x01, 0x01, 0x20};
  Bytes data(5 * kDroCheckpointBytes + 7);
  for (uint8_t& b : data) b = kBytes[random() % sizeof kBytes];
  int found = 0;
  for (uint32_t target : {0u, 1000000u, 100000000u}) {
    SCOPED_TRACE(target);
    DroReading reading;
    if (!FindDroReading(data.data(), data.size(), target, reading)) continue;
    ++found;
    EXPECT_EQ(static_cast<int64_t>(reading.time), TimeOf(data, reading));
  }
  EXPECT_GT(found, 0);
}

// The two ties the search breaks, each of which changes the song written.
TEST(DroReadingTest, BreaksTiesTheSameWayEveryTime) {
  const struct {
    const char* name;
    Bytes data;
    uint32_t target;
    uint64_t time;
    std::vector<size_t> longWaits;  // the 01 bytes read as long waits
  } cases[] = {
      // Every 01 a write and 4 ms of short waits, or two long waits of 258
      // ms: both 127 ms from 131, and the shorter stands.
      {"two readings equally near the length",
       {0x01, 0x00, 0x00, 0x01, 0x00, 0x01}, 131, 4, {}},
      // A long wait of 289 ms then the write 20=01, or the write 01=20 then
      // the same long wait: both reach the last byte at 289 ms, and the one
      // that got to it first (through its long wait, from byte 2) stands.
      {"two readings at one byte with one time",
       {0x01, 0x20, 0x01, 0x20, 0x01}, 290, 289, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DroReading reading;
    ASSERT_TRUE(FindDroReading(c.data.data(), c.data.size(), c.target, reading));
    EXPECT_EQ(c.time, reading.time);
    std::vector<size_t> longWaits;
    for (size_t at = 0; at < c.data.size(); ++at)
      if (c.data[at] == 0x01 && IsLongWait(reading, at)) longWaits.push_back(at);
    EXPECT_EQ(c.longWaits, longWaits);
  }
}
