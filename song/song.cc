#include "song/song.h"

uint64_t SampleCount(const Song& song) {
  uint64_t ticks = 0;
  const uint8_t* p = song.bytes.data();
  for (size_t i = 0; i < song.size(); i += kCommandSize) ticks += DelayAt(p + i);
  return ticks;
}
