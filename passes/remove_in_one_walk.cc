#include "passes/remove_in_one_walk.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The end of what a walk that keeps Commands may hand on: all it wrote when
// the song has ended, else all but its last kept Command, which may still
// take the wait of a later one.
uint8_t* FinalEnd(uint8_t* out, bool keptAny, bool songEnds) {
  return songEnds || !keptAny ? out : out - kCommandSize;
}

}  // namespace

constexpr RemovalStep kRemovalSteps[] = {
    {
        kRemoveFirstVoice,
        "RemoveFirstVoice",
        RemoveFirstVoice,
        1,
        [](RemovalWalks& w, uint8_t* out) {
          w.first = StartFirstVoiceWalk(out);
        },
        [](RemovalWalks& w, const uint8_t* in, const uint8_t* end, bool) {
          NoteDroppedNotes(w.first, in, end);
          WalkFirstVoice(w.first, in, end);
        },
        [](const RemovalWalks& w) { return w.first.out; },
        [](const RemovalWalks& w, bool songEnds) {
          return FinalEnd(w.first.out, w.first.keptAny, songEnds);
        },
        [](RemovalWalks& w, ptrdiff_t by) { w.first.out -= by; },
    },
    {
        kRemoveDummy,
        // A cycle of rising registers not yet read to its end, one per
        // register, is held back.
        "RemoveDummyCommands",
        RemoveDummyCommands,
        kRegisterCount,
        [](RemovalWalks& w, uint8_t* out) { w.dummy = StartDummyWalk(out); },
        [](RemovalWalks& w, const uint8_t* in, const uint8_t* end,
           bool songEnds) { WalkDummyCommands(w.dummy, in, end, songEnds); },
        [](const RemovalWalks& w) { return w.dummy.out; },
        [](const RemovalWalks& w, bool songEnds) {
          return songEnds ? w.dummy.out : DummyWalkFinal(w.dummy);
        },
        [](RemovalWalks& w, ptrdiff_t by) {
          w.dummy.out -= by;
          w.dummy.cycleOut -= by;
        },
    },
    {
        kRemoveRedundant,
        "RemoveRedundantCommands",
        RemoveRedundantCommands,
        1,
        [](RemovalWalks& w, uint8_t* out) {
          w.redundant = StartRedundantWalk(out);
        },
        [](RemovalWalks& w, const uint8_t* in, const uint8_t* end, bool) {
          WalkRedundantCommands(w.redundant, in, end);
        },
        [](const RemovalWalks& w) { return w.redundant.out; },
        [](const RemovalWalks& w, bool songEnds) {
          return FinalEnd(w.redundant.out, w.redundant.keptAny, songEnds);
        },
        [](RemovalWalks& w, ptrdiff_t by) { w.redundant.out -= by; },
    },
};

constexpr bool StepsInOrder() {
  for (size_t i = 0; i < std::size(kRemovalSteps); ++i)
    if (kRemovalSteps[i].id != static_cast<RemovalStepId>(i)) return false;
  return true;
}
static_assert(std::size(kRemovalSteps) == kRemovalStepCount,
              "one row for each removal step");
static_assert(StepsInOrder(), "each step in the row of its RemovalStepId");

namespace {

// Moves what step `i` held back last time, from where it handed on to where
// it writes next, to the front of its array.
void MoveHeldToFront(RemovalStream& stream, size_t i) {
  const RemovalStep& step = kRemovalSteps[i];
  uint8_t* front = stream.output[i].data();
  uint8_t* handedOn = stream.handedOn[i];
  size_t held = static_cast<size_t>(step.written(stream.walks) - handedOn);
  std::memmove(front, handedOn, held);
  step.moved(stream.walks, handedOn - front);
  stream.handedOn[i] = front;
}

// Walks the `size` bytes at `data`, whole Commands and at most a tile, the
// next of the song; `songEnds` with its last. Sets `out` and `outSize` to
// the next bytes of the result, which stay valid until the next call (with
// every step off they are `data` itself); with `songEnds`, they are the
// last.
void FeedRemovalStream(RemovalStream& stream, const uint8_t* data, size_t size,
                       bool songEnds, const uint8_t*& out, size_t& outSize) {
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    stream.read[i] += size;
    if (!stream.steps[i]) continue;
    const RemovalStep& step = kRemovalSteps[i];
    MoveHeldToFront(stream, i);
    step.walk(stream.walks, data, data + size, songEnds);
    uint8_t* begin = stream.output[i].data();
    uint8_t* final = step.final(stream.walks, songEnds);
    stream.handedOn[i] = final;
    data = begin;
    size = static_cast<size_t>(final - begin);
  }
  stream.read[kRemovalStepCount] += size;
  out = data;
  outSize = size;
}

}  // namespace

void StartRemovalStream(RemovalStream& stream, const RemovalSet& steps,
                        size_t tileCommands) {
  stream.steps = steps;
  stream.tileBytes = std::max<size_t>(tileCommands, 1) * kCommandSize;
  // A step reads a tile and what the steps before it held back, and writes
  // no more than it reads after what it holds itself; a dropped Command is
  // copied to the write position before it is passed.
  size_t held = 0;
  for (const RemovalStep& step : kRemovalSteps)
    held += step.mostHeldCommands + 1;
  size_t room = stream.tileBytes + (held + 1) * kCommandSize;
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    std::vector<uint8_t>& array = stream.output[i];
    array.clear();
    if (steps[i]) array.assign(room, 0);
    kRemovalSteps[i].start(stream.walks, array.data());
    stream.handedOn[i] = array.data();
  }
  stream.read.fill(0);
}

void FeedRemovalBlock(RemovalStream& stream, const uint8_t* data, size_t size,
                      bool songEnds, const ResultSink& put) {
  size_t at = 0;
  do {
    size_t tile = std::min(stream.tileBytes, size - at);
    const uint8_t* out;
    size_t outSize;
    FeedRemovalStream(stream, data + at, tile, songEnds && at + tile == size,
                      out, outSize);
    put(out, outSize);
    at += tile;
  } while (at != size);
}

RemovedBytes StreamRemoved(const RemovalStream& stream) {
  RemovedBytes removed{};
  for (size_t i = 0; i < kRemovalStepCount; ++i)
    removed[i] = static_cast<size_t>(stream.read[i] - stream.read[i + 1]);
  return removed;
}

bool DroppedFirstChannelNote(const RemovalStream& stream) {
  return stream.steps[kRemoveFirstVoice] && stream.walks.first.droppedNote;
}

RemovedBytes RemoveInOneWalk(Song& song, const RemovalSet& steps,
                             size_t tileCommands, bool* droppedNote) {
  RemovalStream stream;
  StartRemovalStream(stream, steps, tileCommands);
  uint8_t* const start = song.bytes.data();
  // The result never runs ahead of what has been read, so it is copied back
  // into the song's own array, behind the next tile.
  uint8_t* result = start;
  FeedRemovalBlock(stream, start, song.size(), true,
                   [&result](const uint8_t* out, size_t outSize) {
                     if (outSize != 0 && out != result)
                       std::memmove(result, out, outSize);
                     result += outSize;
                   });
  song.bytes.resize(static_cast<size_t>(result - start));
  if (droppedNote != nullptr) *droppedNote = DroppedFirstChannelNote(stream);
  return StreamRemoved(stream);
}
