#include "passes/remove_dummy_commands.h"

#include "song/opl2.h"

bool KeepsOverwrittenValues(uint8_t reg) {
  return (reg >= kKeyOnFirst && reg <= kKeyOnLast) || reg == kRhythm;
}

namespace {

constexpr int kNoRegister = -1;

// A cycle whose registers rise strictly comes out as it went in: each
// register is written once, so nothing is overwritten and the cycle is
// already in order. Most cycles of real songs are such (a key-on, a note:
// four in five of victoria.wlf's), so they are copied straight through, with
// no shadow and no snapshot, whose search of the flags a branch predictor
// cannot follow. Returns where it stopped: at `end`, or at the first Command
// that does not rise above the one before it in its cycle, after putting the
// cycle read so far into the shadow for sorting.
const uint8_t* CopyRisingCycles(DummyWalk& walk, const uint8_t* in,
                                const uint8_t* end, bool songEnds) {
  uint8_t* out = walk.out;
  uint8_t* cycleOut = walk.cycleOut;
  int lastReg = walk.lastReg;
  bool afterFirst = walk.afterFirst;
  for (; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    if (__builtin_expect(c.reg <= lastReg, 0)) {
      // Registers rose so far: each is recorded once, and nothing is kept.
      for (const uint8_t* p = cycleOut; p != out; p += kCommandSize)
        RecordWrite(walk.shadow, p[0], p[1]);
      out = cycleOut;
      walk.sorting = true;
      break;
    }
    CopyCommand(out, in);
    out += kCommandSize;
    bool ends = c.delay != 0 || (songEnds && in + kCommandSize == end);
    lastReg = ends ? kNoRegister : c.reg;
    cycleOut = ends ? out : cycleOut;
    afterFirst |= ends;
  }
  walk.out = out;
  walk.cycleOut = cycleOut;
  walk.lastReg = lastReg;
  walk.afterFirst = afterFirst;
  return in;
}

// Reads the rest of a cycle into the shadow and writes it in order at its
// end. Returns where it stopped: after the cycle's last Command, or at `end`.
const uint8_t* SortRestOfCycle(DummyWalk& walk, const uint8_t* in,
                               const uint8_t* end, bool songEnds) {
  RegisterShadow& shadow = walk.shadow;
  // A cycle never writes more Commands than it reads, so `out` stays behind
  // the next unread Command.
  uint8_t* out = walk.out;
  const bool afterFirst = walk.afterFirst;
  for (; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    if (afterFirst && KeepsOverwrittenValues(c.reg) &&
        IsWritten(shadow, c.reg)) {
      WriteCommand(out, Command{c.reg, shadow.value[c.reg], 0});
      out += kCommandSize;
    }
    RecordWrite(shadow, c.reg, c.value);
    bool last = songEnds && in + kCommandSize == end;
    if (c.delay == 0 && !last) continue;
    // The snapshot holds at least this Command's register.
    out += EmitSnapshot(shadow, true, out);
    SetDelay(out - kCommandSize, c.delay);
    walk.cycleOut = out;
    walk.lastReg = kNoRegister;
    walk.sorting = false;
    walk.afterFirst = true;
    in += kCommandSize;
    break;
  }
  walk.out = out;
  return in;
}

// Ends the song inside a cycle being sorted, when the walk learns of the end
// only after the cycle's last Command: that Command waits 0, and so does the
// last of the snapshot.
void EndSortedCycle(DummyWalk& walk) {
  walk.out += EmitSnapshot(walk.shadow, true, walk.out);
  walk.cycleOut = walk.out;
  walk.lastReg = kNoRegister;
  walk.sorting = false;
  walk.afterFirst = true;
}

}  // namespace

DummyWalk StartDummyWalk(uint8_t* out) {
  DummyWalk walk;
  ClearShadow(walk.shadow);
  walk.out = out;
  walk.cycleOut = out;
  walk.lastReg = kNoRegister;
  walk.sorting = false;
  walk.afterFirst = false;
  return walk;
}

void WalkDummyCommands(DummyWalk& walk, const uint8_t* in, const uint8_t* end,
                       bool songEnds) {
  while (in != end) {
    in = walk.sorting ? SortRestOfCycle(walk, in, end, songEnds)
                      : CopyRisingCycles(walk, in, end, songEnds);
  }
  if (songEnds && walk.sorting) EndSortedCycle(walk);
}

size_t RemoveDummyCommands(Song& song) {
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  DummyWalk walk = StartDummyWalk(start);
  WalkDummyCommands(walk, start, start + size, true);
  size_t kept = static_cast<size_t>(walk.out - start);
  song.bytes.resize(kept);
  return size - kept;
}
