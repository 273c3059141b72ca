#include "song/song.h"

#include "song/opl2.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A song array is written once from the file and then walked once by every
// pass. In 4 KiB pages a large one costs a fault per page and a miss in the
// address cache every 4 KiB of every walk, which for a song of many MiB
// takes longer than the passes themselves.
constexpr size_t kHugePage = size_t{2} << 20;

void AdviseHugePages(uint8_t* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t last = (begin + size) & ~(kHugePage - 1);
  // Only whole huge pages inside the array; a failure changes nothing but
  // the speed.
  if (first < last)
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

uint64_t SampleCount(const Song& song) {
  uint64_t ticks = 0;
  const uint8_t* p = song.bytes.data();
  for (size_t i = 0; i < song.size(); i += kCommandSize) ticks += DelayAt(p + i);
  return ticks;
}

SongVoices VoicesOf(const Song& song) {
  SongVoices voices;
  const uint8_t* p = song.bytes.data();
  for (size_t i = 0; i < song.size(); i += kCommandSize) {
    uint8_t reg = p[i], value = p[i + 1];
    if (reg >= kKeyOnFirst && reg <= kKeyOnLast && (value & kKeyOnBit) != 0)
      voices.keyed = static_cast<uint16_t>(voices.keyed | 1u << (reg - kKeyOnFirst));
    if (reg == kRhythm && (value & kRhythmModeBit) != 0) voices.rhythm = true;
  }
  return voices;
}

void ReserveSongBytes(std::vector<uint8_t>& bytes, size_t capacity) {
  // Emptied first, so that nothing is copied into a new array before the
  // advice is in place: pages are chosen when first touched.
  bytes.clear();
  if (capacity <= bytes.capacity()) return;
  bytes.reserve(capacity);
  AdviseHugePages(bytes.data(), bytes.capacity());
}
