#ifndef QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_
#define QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_

// Drops writes of a value that a register already holds. What a register
// holds is judged over the whole song, from the kept writes before, and every
// register is treated alike, key-on and rhythm included: rewriting the same
// value changes nothing on the chip.

#include <cstddef>

#include "song/register_shadow.h"
#include "song/song.h"

/// Removes, in place, every Command that writes the value its register holds
/// from an earlier kept Command, moving its wait onto the Command kept before
/// it. The first write of each register is always kept. A Command whose wait
/// cannot be merged without passing kMaxDelay is kept. No tick is lost or
/// moved; the size stays a multiple of 4. Returns the bytes removed.
size_t RemoveRedundantCommands(Song& song);

/// The pass as a walk that can stop after any Command and go on later, so
/// that the removal passes can walk a song together a tile at a time (see
/// remove_in_one_walk.h).
constexpr uint16_t kHeld = 0x100;

struct RedundantWalk {
  // What each register holds from the kept writes: kHeld | value once
  // written, 0 before. One load and one compare tell a repeat, where a
  // written flag apart from the value would take two loads.
  uint16_t held[kRegisterCount];
  uint8_t* out;   // where the next kept Command goes
  uint16_t wait;  // of the last kept Command, before walk.out
  bool keptAny;  // the first Command has been kept
};

/// A walk that writes its first Command at `out`.
RedundantWalk StartRedundantWalk(uint8_t* out);

/// Runs the pass over the Commands in [in, end), the next of the song,
/// writing what it keeps at walk.out, which may be in the same array as `in`
/// but not past it. Only the last Command before walk.out may still change
/// (a later wait is merged into it); every one before it is final.
void WalkRedundantCommands(RedundantWalk& walk, const uint8_t* in,
                           const uint8_t* end);

#endif  // QUILLBARROW_PASSES_REMOVE_REDUNDANT_COMMANDS_H_
