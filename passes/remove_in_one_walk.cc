#include "passes/remove_in_one_walk.h"

#include <algorithm>
#include <cstring>

namespace {

// The most Commands the dummy walk may hold back at the end of a tile: a
// cycle of rising registers not yet read to its end, one per register.
constexpr size_t kMostHeldCommands = kRegisterCount;

// Moves the `held` bytes at the end of what a walk wrote, ending at `out`,
// to the front of its array, and returns how far they moved.
ptrdiff_t MoveHeldToFront(std::vector<uint8_t>& array, const uint8_t* out,
                          size_t held) {
  uint8_t* front = array.data();
  std::memmove(front, out - held, held);
  return (out - held) - front;
}

// The end of what a walk that keeps Commands may hand on: all it wrote when
// the song has ended, else all but its last kept Command, which may still
// take the wait of a later one.
uint8_t* FinalEnd(uint8_t* out, bool keptAny, bool songEnds) {
  return songEnds || !keptAny ? out : out - kCommandSize;
}

}  // namespace

void StartRemovalStream(RemovalStream& stream, size_t tileCommands) {
  stream.tileBytes = std::max<size_t>(tileCommands, 1) * kCommandSize;
  // Each walk writes no more than it reads, after what it held back, and a
  // dropped Command is copied to the write position before it is passed.
  size_t room = stream.tileBytes + (kMostHeldCommands + 4) * kCommandSize;
  stream.afterFirst.assign(room, 0);
  stream.afterDummy.assign(room, 0);
  stream.afterRedundant.assign(room, 0);
  stream.first = StartFirstVoiceWalk(stream.afterFirst.data());
  stream.dummy = StartDummyWalk(stream.afterDummy.data());
  stream.redundant = StartRedundantWalk(stream.afterRedundant.data());
  stream.handedOn = stream.afterRedundant.data();
  stream.read = stream.readByDummy = stream.readByRedundant = stream.written = 0;
}

void FeedRemovalStream(RemovalStream& stream, const uint8_t* data, size_t size,
                       bool songEnds, const uint8_t*& out, size_t& outSize) {
  // What the redundant walk held back last time goes to the front first.
  RedundantWalk& redundant = stream.redundant;
  size_t held = static_cast<size_t>(redundant.out - stream.handedOn);
  redundant.out -= MoveHeldToFront(stream.afterRedundant, redundant.out, held);

  FirstVoiceWalk& first = stream.first;
  WalkFirstVoice(first, data, data + size);
  stream.read += size;
  uint8_t* const firstBegin = stream.afterFirst.data();
  uint8_t* firstFinal = FinalEnd(first.out, first.keptAny, songEnds);

  DummyWalk& dummy = stream.dummy;
  WalkDummyCommands(dummy, firstBegin, firstFinal, songEnds);
  stream.readByDummy += static_cast<size_t>(firstFinal - firstBegin);
  held = static_cast<size_t>(first.out - firstFinal);
  first.out -= MoveHeldToFront(stream.afterFirst, first.out, held);

  uint8_t* const dummyBegin = stream.afterDummy.data();
  uint8_t* dummyFinal = songEnds ? dummy.out : DummyWalkFinal(dummy);
  WalkRedundantCommands(redundant, dummyBegin, dummyFinal);
  stream.readByRedundant += static_cast<size_t>(dummyFinal - dummyBegin);
  held = static_cast<size_t>(dummy.out - dummyFinal);
  ptrdiff_t moved = MoveHeldToFront(stream.afterDummy, dummy.out, held);
  dummy.out -= moved;
  dummy.cycleOut -= moved;

  uint8_t* const redundantBegin = stream.afterRedundant.data();
  uint8_t* redundantFinal =
      FinalEnd(redundant.out, redundant.keptAny, songEnds);
  stream.handedOn = redundantFinal;
  out = redundantBegin;
  outSize = static_cast<size_t>(redundantFinal - redundantBegin);
  stream.written += outSize;
}

RemovedBytes StreamRemoved(const RemovalStream& stream) {
  return RemovedBytes{
      static_cast<size_t>(stream.read - stream.readByDummy),
      static_cast<size_t>(stream.readByDummy - stream.readByRedundant),
      static_cast<size_t>(stream.readByRedundant - stream.written)};
}

RemovedBytes RemoveInOneWalk(Song& song, size_t tileCommands) {
  RemovalStream stream;
  StartRemovalStream(stream, tileCommands);
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  // The result never runs ahead of what has been read, so it is copied back
  // into the song's own array, behind the next tile.
  uint8_t* result = start;
  size_t at = 0;
  do {
    size_t tile = std::min(stream.tileBytes, size - at);
    const uint8_t* out;
    size_t outSize;
    FeedRemovalStream(stream, start + at, tile, at + tile == size, out,
                      outSize);
    if (outSize != 0) std::memcpy(result, out, outSize);
    result += outSize;
    at += tile;
  } while (at != size);
  song.bytes.resize(static_cast<size_t>(result - start));
  return StreamRemoved(stream);
}
