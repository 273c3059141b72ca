#ifndef QUILLBARROW_PASSES_TRUNCATE_H_
#define QUILLBARROW_PASSES_TRUNCATE_H_

#include <cstdint>

#include "song/song.h"

/// Keeps only the ticks from `startSample` until `stopSample`, in place. The
/// kept part opens with one zero-delay write of every register that the cut
/// opening wrote, holding its last value, and lasts stopSample - startSample
/// ticks. The song can grow by one Command. Does nothing unless startSample <
/// stopSample. The caller makes sure both lie inside the song; if they do not,
/// a start past the end leaves the song unchanged and a stop past the end
/// keeps what is there.
void Truncate(Song& song, uint32_t startSample, uint32_t stopSample);

#endif  // QUILLBARROW_PASSES_TRUNCATE_H_
