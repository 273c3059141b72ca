#ifndef QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_
#define QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_

// Drops writes of a value that a register already holds. What a register
// holds is judged over the whole song, from the kept writes before, and every
// register is treated alike, key-on and rhythm included: rewriting the same
// value changes nothing on the chip.

#include <cstddef>

#include "song/song.h"

/// Removes, in place, every Command that writes the value its register holds
/// from an earlier kept Command, moving its wait onto the Command kept before
/// it. The first write of each register is always kept. A Command whose wait
/// cannot be merged without passing kMaxDelay is kept. No tick is lost or
/// moved; the size stays a multiple of 4. Returns the bytes removed.
size_t RemoveRedundantCommands(Song& song);

#endif  // QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_
