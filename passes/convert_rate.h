#ifndef QUILLBARROW_PASSES_CONVERT_RATE_H_
#define QUILLBARROW_PASSES_CONVERT_RATE_H_

#include <cstdint>

#include "song/song.h"

/// Retimes the song from a player ticking at `fromRate` Hz to one ticking at
/// `toRate` Hz, so that it plays at the same speed. Every Command keeps its
/// time to within the one tick that rounding down the running total can
/// lose. A wait too long for one delay is carried on by filler Commands
/// placed right after it, so the song can grow; otherwise it is rewritten in
/// place. Only delays change, song.rate not. Rates of 0 change nothing.
void ConvertRate(Song& song, uint16_t fromRate, uint16_t toRate);

#endif  // QUILLBARROW_PASSES_CONVERT_RATE_H_
