#ifndef QUILLBARROW_CAPTURES_DRO_READING_H_
#define QUILLBARROW_CAPTURES_DRO_READING_H_

// How the DOSBox releases before 0.73 really wrote a DRO 0.1 capture of an
// OPL2: every register write as the two bytes r v, registers 0x01 to 0x04
// included, while 00 n and 01 lo hi still coded waits. So 02, 03 and 04 are
// writes, and a 01 byte is either the long wait 01 lo hi or the write 01 v
// (v = 0x00 or 0x20, waveform select off or on: the only values register
// 0x01 takes in music). Which one each 01 is shows only in the whole: the
// right reading ends exactly at the data's last byte, and its waits add up
// to the header's length.
//
// The search walks the data once, byte by byte, and follows every reading
// at once: the readings that reach the same byte with the same time from
// there on go alike, so one of them stands for all; a byte is reached with
// at most kDroReadingsKept times, the ones nearest the header's length
// prorated to that byte. Real captures reach no byte with more than two,
// so for them the reading found is the nearest there is; a hostile file of
// ambiguous 01 bytes costs at most kDroReadingsKept steps a byte. The
// readings are not stored: the walk keeps the times of every
// kDroCheckpointBytes-th byte, and the reading found is traced back from the
// end a stretch at a time, walking each stretch once more. Time and memory
// are thus linear in the data, and beside the input the search holds one
// bit a byte, for the choices, and a stretch's worth of readings.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kDroReadingsKept = 8;
constexpr size_t kDroCheckpointBytes = size_t{1} << 14;

// The 0.1 byte codes that DOSBox also wrote as registers.
constexpr uint8_t kDro01ShortDelay = 0x00;  // n: wait n + 1 ms
constexpr uint8_t kDro01LongDelay = 0x01;   // lo hi: wait lo + 256 hi + 1 ms

/// The reading the search settled on.
struct DroReading {
  uint64_t time = 0;  // its waits added up, in ms
  // One bit a data byte (bit i of byte i / 8): set where a 01 byte the
  // reading passes is a long wait, clear where it writes register 0x01.
  std::vector<uint8_t> longWaits;
};

/// Whether the 01 at `offset` of the data is a long wait in `reading`.
inline bool IsLongWait(const DroReading& reading, size_t offset) {
  return (reading.longWaits[offset / 8] >> (offset % 8) & 1) != 0;
}

/// Searches the `size` bytes of DRO 0.1 data at `data` for the reading, as
/// described above, that ends at its last byte with waits nearest `target`
/// ms (of two equally near, the shorter). Returns false when no reading
/// ends there.
bool FindDroReading(const uint8_t* data, size_t size, uint32_t target,
                    DroReading& reading);

#endif  // QUILLBARROW_CAPTURES_DRO_READING_H_
