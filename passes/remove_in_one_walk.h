#ifndef QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
#define QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_

// The three removal passes of the default run, RemoveFirstVoice, then
// RemoveDummyCommands, then RemoveRedundantCommands, in one forward walk over
// the song. The song is taken a tile at a time: each pass walks the tile
// right behind the one before it, while the tile is still in the cache, so
// that the song is read from memory and written back once instead of three
// times. The passes' own walks do the work, so the result, to the byte, and
// each pass's count are those of the three run in turn. Being made of the
// other passes, this is the one pass that includes them.

#include <cstddef>

#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "song/song.h"

/// The bytes each of the three passes removed.
struct RemovedBytes {
  size_t firstVoice;
  size_t dummy;
  size_t redundant;
};

/// Commands in a tile: 64 KiB, well inside the cache of a core.
constexpr size_t kRemovalTileCommands = 16384;

/// Rewrites `song` in place exactly as RemoveFirstVoice, RemoveDummyCommands
/// and RemoveRedundantCommands in turn would, and returns what each removed.
/// `tile_commands` (at least 1) changes only the speed.
RemovedBytes RemoveInOneWalk(Song& song,
                             size_t tile_commands = kRemovalTileCommands);

#endif  // QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
