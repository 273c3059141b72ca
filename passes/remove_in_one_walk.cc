#include "passes/remove_in_one_walk.h"

#include <algorithm>

RemovedBytes RemoveInOneWalk(Song& song, size_t tile_commands) {
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  const uint8_t* const end = start + size;
  const size_t tile = std::max<size_t>(tile_commands, 1) * kCommandSize;
  // Each walk writes behind what it reads, and reads only what the walk
  // before it has written for good, so all three share the song's array.
  FirstVoiceWalk first = StartFirstVoiceWalk(start);
  DummyWalk dummy = StartDummyWalk(start);
  RedundantWalk redundant = StartRedundantWalk(start);
  const uint8_t* dummy_in = start;      // the next Command for the dummy walk
  const uint8_t* redundant_in = start;  // and for the redundant walk
  for (const uint8_t* in = start; in != end;) {
    const uint8_t* tile_end = in + std::min(tile, static_cast<size_t>(end - in));
    WalkFirstVoice(first, in, tile_end);
    in = tile_end;
    bool song_ends = in == end;
    // The last kept Command may still take the wait of a later one.
    const uint8_t* first_final = first.out;
    if (!song_ends && first_final != start) first_final -= kCommandSize;
    if (first_final > dummy_in) {
      WalkDummyCommands(dummy, dummy_in, first_final, song_ends);
      dummy_in = first_final;
    }
    const uint8_t* dummy_final = DummyWalkFinal(dummy);
    if (dummy_final > redundant_in) {
      WalkRedundantCommands(redundant, redundant_in, dummy_final);
      redundant_in = dummy_final;
    }
  }
  size_t after_first = static_cast<size_t>(first.out - start);
  size_t after_dummy = static_cast<size_t>(dummy.out - start);
  size_t after_redundant = static_cast<size_t>(redundant.out - start);
  song.bytes.resize(after_redundant);
  return RemovedBytes{size - after_first, after_first - after_dummy,
                      after_dummy - after_redundant};
}
