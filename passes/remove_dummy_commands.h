#ifndef QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_
#define QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_

// Drops writes that are overwritten within the same cycle (the Commands of
// one instant), keeping for each register the value it has when the wait
// starts, and puts each cycle's writes in ascending register order, the
// key-on registers (0xB0-0xB8) and the rhythm register (0xBD) after all the
// others: a note keyed on in a cycle then starts with the instrument the
// cycle sets, whatever order the player's writes reach the chip in.
//
// Overwritten values of the key-on registers and of the rhythm register are
// kept after the song's first cycle: turning a note off and on again within
// one instant restarts it. During the first cycle the chip has just been
// reset and nothing is sounding, so they are dropped like any other.

#include <cstddef>
#include <cstdint>

#include "song/register_shadow.h"
#include "song/song.h"

/// Whether overwritten values of `reg` are kept after the first cycle.
bool KeepsOverwrittenValues(uint8_t reg);

/// Rewrites each cycle in place as: the overwritten values of the key-on and
/// rhythm registers (after the first cycle), in the order they were
/// overwritten, then one Command per register written in the cycle with its
/// last value, ascending but for the key-on and rhythm registers, which come
/// after all the others (ascending among themselves); the last Command
/// carries the cycle's wait. The chip's state after each cycle is unchanged. The
/// timing is unchanged; the size stays a multiple of 4. Returns the bytes
/// removed.
size_t RemoveDummyCommands(Song& song);

/// The pass as a walk that can stop after any Command and go on later, so
/// that the removal passes can walk a song together a tile at a time (see
/// remove_in_one_walk.h).
struct DummyWalk {
  RegisterShadow shadow;  // written: written in this cycle, not yet output
  uint8_t* out;           // where the next Command goes
  uint8_t* cycleOut;     // where the output of the cycle being read starts
  int lastRank;          // order of the cycle's last Command, -1 if none
  bool sorting;           // the cycle is held in the shadow, to be sorted
  bool afterFirst;       // the first cycle is written: key values are kept
};

/// A walk that writes its first Command at `out`.
DummyWalk StartDummyWalk(uint8_t* out);

/// Runs the pass over the Commands in [in, end), the next of the song,
/// writing at walk.out, which may be in the same array as `in` but not past
/// it. With `songEnds`, the last of them ends the song and so its cycle; with
/// no Commands, the song ended with the last of the call before.
void WalkDummyCommands(DummyWalk& walk, const uint8_t* in, const uint8_t* end,
                       bool songEnds);

/// The end of what the walk has written for good; the Commands after it, up
/// to walk.out, belong to a cycle not yet read to its end.
inline uint8_t* DummyWalkFinal(const DummyWalk& walk) {
  return walk.sorting ? walk.out : walk.cycleOut;
}

#endif  // QUILLBARROW_PASSES_REMOVE_DUMMY_COMMANDS_H_
