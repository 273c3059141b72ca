#ifndef QUILLBARROW_PASSES_FIX_DRO_H_
#define QUILLBARROW_PASSES_FIX_DRO_H_

#include "song/song.h"

/// Replaces the zero-delay writes that open the song with a complete initial
/// state: one zero-delay write of each of the chip's 120 operator, channel
/// and global registers (value 0 unless the opening set it) and of every
/// other register the opening set, ascending by register. The rest of the
/// song follows unchanged; its length in ticks stays the same. Returns
/// false, the song left as it was, when the new array cannot be had.
bool FixDro(Song& song);

#endif  // QUILLBARROW_PASSES_FIX_DRO_H_
