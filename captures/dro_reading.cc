#include "captures/dro_reading.h"

#include <algorithm>
#include <array>

#include "captures/capture.h"
#include "song/bytes.h"
#include "song/opl2.h"

namespace {

constexpr uint8_t kFromStart = 0;  // the step of the reading's first byte
constexpr size_t kShortStep = 2;   // 00 n, and every write r v
constexpr size_t kLongStep = 3;    // 01 lo hi
// Register 0x01 without kWaveformSelectOn (opl2.h).
constexpr uint8_t kWaveformSelectOff = 0x00;

// A reading as far as one byte: its time there, and where it came from: the
// step back to the byte before (kFromStart at the first byte) and its place
// in that byte's list.
struct Reading {
  uint64_t time;
  uint8_t step;
  uint8_t from;
};

// Readings sorted by time, each time once.
struct Readings {
  std::array<Reading, kDroReadingsKept> at;
  size_t count = 0;
};

// What reaches a byte: the readings of the byte 3 before through its long
// wait, and of the byte 2 before through its two-byte command.
struct Arrivals {
  Readings viaLong;
  Readings viaShort;
};

// A byte is reached only from the three before it, so four slots hold every
// arrival still to come.
constexpr size_t kSlots = 4;
using Checkpoint = std::array<Arrivals, kLongStep>;

struct Search {
  const uint8_t* data;
  size_t size;
  uint32_t target;
  std::array<Arrivals, kSlots> slots;
};

Arrivals& SlotOf(Search& search, size_t at) {
  return search.slots[at % kSlots];
}

void PutReading(std::array<Reading, 2 * kDroReadingsKept>& merged,
                size_t& count, const Reading& reading) {
  if (count > 0 && merged[count - 1].time == reading.time) return;
  merged[count++] = reading;
}

// The readings at byte `at`: both arrivals merged by time, each time once
// (the first to arrive stands for the rest), then the kDroReadingsKept
// nearest the target prorated to `at`, the earlier of two equally near.
Readings Settle(Search& search, size_t at) {
  Arrivals& arrivals = SlotOf(search, at);
  std::array<Reading, 2 * kDroReadingsKept> merged;
  size_t count = 0;
  const Readings& a = arrivals.viaLong;
  const Readings& b = arrivals.viaShort;
  size_t i = 0, j = 0;
  while (i < a.count || j < b.count) {
    bool takeA = j == b.count || (i < a.count && a.at[i].time <= b.at[j].time);
    PutReading(merged, count, takeA ? a.at[i++] : b.at[j++]);
  }
  arrivals.viaLong.count = arrivals.viaShort.count = 0;
  size_t low = 0, high = count;
  if (count > kDroReadingsKept) {
    uint64_t aim = TickAt(at, search.size, search.target);
    high = 0;
    while (high < count && merged[high].time < aim) ++high;
    low = high;
    while (high - low < kDroReadingsKept) {
      bool left = low > 0 && (high == count || aim - merged[low - 1].time <=
                                                   merged[high].time - aim);
      if (left)
        --low;
      else
        ++high;
    }
  }
  Readings settled;
  for (size_t k = low; k < high; ++k) settled.at[settled.count++] = merged[k];
  return settled;
}

// Hands the readings at byte `at` on: `into` gets them `wait` ms later and
// one step of `step` bytes on.
void Pass(const Readings& readings, uint8_t step, uint64_t wait,
          Readings& into) {
  into.count = readings.count;
  for (size_t k = 0; k < readings.count; ++k)
    into.at[k] =
        Reading{readings.at[k].time + wait, step, static_cast<uint8_t>(k)};
}

// Moves the readings at byte `at` past its command, in each way it can be
// read.
void Advance(Search& search, size_t at, const Readings& readings) {
  if (readings.count == 0) return;
  const uint8_t* p = search.data + at;
  size_t left = search.size - at;
  uint8_t code = p[0];
  if (code == kDro01LongDelay && left >= kLongStep)
    Pass(readings, kLongStep, uint64_t{ReadU16LE(p + 1)} + 1,
         SlotOf(search, at + kLongStep).viaLong);
  if (left < kShortStep) return;
  if (code == kDro01LongDelay && p[1] != kWaveformSelectOff &&
      p[1] != kWaveformSelectOn)
    return;
  uint64_t wait = code == kDro01ShortDelay ? uint64_t{p[1]} + 1 : 0;
  Pass(readings, kShortStep, wait, SlotOf(search, at + kShortStep).viaShort);
}

void Restore(Search& search, size_t at, const Checkpoint& checkpoint) {
  for (Arrivals& slot : search.slots) slot = Arrivals();
  for (size_t k = 0; k < checkpoint.size(); ++k)
    SlotOf(search, at + k) = checkpoint[k];
}

Checkpoint Save(Search& search, size_t at) {
  Checkpoint checkpoint;
  for (size_t k = 0; k < checkpoint.size(); ++k)
    checkpoint[k] = SlotOf(search, at + k);
  return checkpoint;
}

void MarkLongWait(DroReading& reading, size_t at) {
  reading.longWaits[at / 8] |= static_cast<uint8_t>(1u << (at % 8));
}

// The readings of every byte of one stretch, walked again from its
// checkpoint.
struct Stretch {
  size_t begin = 0;
  std::vector<Readings> readings;
};

void WalkStretch(Search& search, const std::vector<Checkpoint>& checkpoints,
                 size_t index, Stretch& stretch) {
  stretch.begin = index * kDroCheckpointBytes;
  size_t end = std::min(search.size, stretch.begin + kDroCheckpointBytes);
  stretch.readings.assign(end - stretch.begin, Readings());
  Restore(search, stretch.begin, checkpoints[index]);
  for (size_t at = stretch.begin; at < end; ++at) {
    Readings& readings = stretch.readings[at - stretch.begin];
    readings = Settle(search, at);
    Advance(search, at, readings);
  }
}

// Follows `last`, a reading at the data's end, back to the first byte,
// marking its long waits.
void TraceBack(Search& search, const std::vector<Checkpoint>& checkpoints,
               Reading last, DroReading& reading) {
  Stretch stretch;
  size_t loaded = checkpoints.size();  // none yet
  size_t at = search.size;
  for (Reading r = last; r.step != kFromStart;) {
    at -= r.step;
    if (r.step == kLongStep) MarkLongWait(reading, at);
    size_t index = at / kDroCheckpointBytes;
    if (index != loaded) {
      WalkStretch(search, checkpoints, index, stretch);
      loaded = index;
    }
    r = stretch.readings[at - stretch.begin].at[r.from];
  }
}

}  // namespace

bool FindDroReading(const uint8_t* data, size_t size, uint32_t target,
                    DroReading& reading) {
  Search search{data, size, target, {}};
  SlotOf(search, 0).viaShort.at[0] = Reading{0, kFromStart, 0};
  SlotOf(search, 0).viaShort.count = 1;
  std::vector<Checkpoint> checkpoints;
  checkpoints.reserve(size / kDroCheckpointBytes + 1);
  for (size_t at = 0; at < size; ++at) {
    if (at % kDroCheckpointBytes == 0) checkpoints.push_back(Save(search, at));
    Advance(search, at, Settle(search, at));
  }
  Readings ends = Settle(search, size);
  if (ends.count == 0) return false;
  // The kept readings are sorted by time: the nearest is the first at or
  // past the target, or the one before it.
  size_t best = 0;
  while (best + 1 < ends.count && ends.at[best].time < target) ++best;
  if (best > 0 && ends.at[best].time >= target &&
      target - ends.at[best - 1].time <= ends.at[best].time - target)
    --best;
  reading.time = ends.at[best].time;
  reading.longWaits.assign(size / 8 + 1, 0);
  TraceBack(search, checkpoints, ends.at[best], reading);
  return true;
}
