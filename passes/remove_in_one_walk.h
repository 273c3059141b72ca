#ifndef QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
#define QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_

// The three removal passes of the default run, RemoveFirstVoice, then
// RemoveDummyCommands, then RemoveRedundantCommands, in one forward walk over
// the song. The song is taken a tile at a time, and each pass walks the tile
// right behind the one before it while it is still in the cache, so that the
// song is read from memory and written back once instead of three times, and
// a song read from a file in blocks need never be whole in memory. The
// passes' own walks do the work, so the result, to the byte, and each pass's
// count are those of the three run in turn. Being made of the other passes,
// this is the one pass that includes them.

#include <cstddef>
#include <cstdint>
#include <vector>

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

/// The three walks over a song given a tile at a time. Each pass writes into
/// an array of its own, which the next pass reads; what a pass cannot yet
/// hand on (the last kept Command, which may take a later wait, and a cycle
/// not read to its end) stays at the front of its array for the next tile.
struct RemovalStream {
  size_t tileBytes;
  std::vector<uint8_t> afterFirst, afterDummy, afterRedundant;
  FirstVoiceWalk first;
  DummyWalk dummy;
  RedundantWalk redundant;
  const uint8_t* handedOn;  // the end of the output handed on last time
  uint64_t read = 0;         // bytes given to each walk in all
  uint64_t readByDummy = 0;
  uint64_t readByRedundant = 0;
  uint64_t written = 0;  // bytes handed on
};

/// A stream that takes tiles of up to `tileCommands` (at least 1) Commands.
/// Throws std::bad_alloc when its arrays cannot be had.
void StartRemovalStream(RemovalStream& stream, size_t tileCommands);

/// Walks the `size` bytes at `data`, whole Commands and at most a tile, the
/// next of the song; `songEnds` with its last. Sets `out` and `outSize` to
/// the next bytes of the result, which stay valid until the next call; with
/// `songEnds`, they are the last.
void FeedRemovalStream(RemovalStream& stream, const uint8_t* data, size_t size,
                       bool songEnds, const uint8_t*& out, size_t& outSize);

/// What each pass removed, once the song has ended.
RemovedBytes StreamRemoved(const RemovalStream& stream);

/// Rewrites `song` in place exactly as RemoveFirstVoice, RemoveDummyCommands
/// and RemoveRedundantCommands in turn would, and returns what each removed.
/// `tileCommands` (at least 1) changes only the speed.
RemovedBytes RemoveInOneWalk(Song& song,
                             size_t tileCommands = kRemovalTileCommands);

#endif  // QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
