#ifndef QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_
#define QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_

// Drops writes that are overwritten within the same cycle (the Commands of
// one instant), keeping for each register the value it has when the wait
// starts, and puts each cycle's writes in ascending register order.
//
// Overwritten values of the key-on registers and of the rhythm register are
// kept after the song's first cycle: turning a note off and on again within
// one instant restarts it. During the first cycle the chip has just been
// reset and nothing is sounding, so they are dropped like any other.

#include <cstddef>
#include <cstdint>

#include "song/song.h"

/// Whether overwritten values of `reg` are kept after the first cycle.
bool KeepsOverwrittenValues(uint8_t reg);

/// Rewrites each cycle in place as: the overwritten values of the key-on and
/// rhythm registers (after the first cycle), in the order they were
/// overwritten, then one Command per register written in the cycle, ascending,
/// with its last value, the last of them carrying the cycle's wait. The
/// timing is unchanged; the size stays a multiple of 4. Returns the bytes
/// removed.
size_t RemoveDummyCommands(Song& song);

#endif  // QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_
