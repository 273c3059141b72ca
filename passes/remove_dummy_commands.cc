#include "passes/remove_dummy_commands.h"

#include "song/opl2.h"

namespace {

// The key-on registers of the nine channels and the rhythm register.
constexpr bool IsKeyRegister(int reg) {
  return (reg >= kKeyOnFirst && reg <= kKeyOnLast) || reg == kRhythm;
}

constexpr int kNoRegister = -1;

// Each cycle's key-on and rhythm registers are written after all its other
// registers, so that a note the cycle keys on starts with the instrument the
// same cycle sets for it: a game writes an instant's Commands one after
// another, and a key-on before its channel's waveform or feedback write
// sounds the old instrument until they arrive. The chip's state after the
// cycle is the same in either order. Their written flags share one word of
// the shadow.
constexpr int kKeyWord = kKeyOnFirst / 64;
static_assert(kKeyOnLast / 64 == kKeyWord && kRhythm / 64 == kKeyWord,
              "the key registers' flags lie in one word");
constexpr uint64_t kKeyBits =
    (((uint64_t{1} << kChannelCount) - 1) << (kKeyOnFirst % 64)) |
    (uint64_t{1} << (kRhythm % 64));

// Where a register comes in a cycle's output: by number, the key registers
// after all others.
struct CycleOrder {
  int16_t rank[kRegisterCount];
};

constexpr CycleOrder MakeCycleOrder() {
  CycleOrder order{};
  for (int reg = 0; reg < kRegisterCount; ++reg)
    order.rank[reg] = static_cast<int16_t>(
        IsKeyRegister(reg) ? reg + kRegisterCount : reg);
  return order;
}

constexpr CycleOrder kCycleOrder = MakeCycleOrder();

// Writes the cycle held in the shadow in that order and clears its flags.
// Returns the bytes written.
size_t EmitCycle(RegisterShadow& shadow, uint8_t* out) {
  uint64_t keys = shadow.written[kKeyWord] & kKeyBits;
  shadow.written[kKeyWord] &= ~kKeyBits;
  size_t written = EmitSnapshot(shadow, true, out);
  shadow.written[kKeyWord] = keys;
  return written + EmitSnapshot(shadow, true, out + written);
}

// A cycle whose registers rise strictly in that order comes out as it went in: each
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
  int lastRank = walk.lastRank;
  bool afterFirst = walk.afterFirst;
  for (; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    int rank = kCycleOrder.rank[c.reg];
    if (__builtin_expect(rank <= lastRank, 0)) {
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
    lastRank = ends ? kNoRegister : rank;
    cycleOut = ends ? out : cycleOut;
    afterFirst |= ends;
  }
  walk.out = out;
  walk.cycleOut = cycleOut;
  walk.lastRank = lastRank;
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
    out += EmitCycle(shadow, out);
    SetDelay(out - kCommandSize, c.delay);
    walk.cycleOut = out;
    walk.lastRank = kNoRegister;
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
  walk.out += EmitCycle(walk.shadow, walk.out);
  walk.cycleOut = walk.out;
  walk.lastRank = kNoRegister;
  walk.sorting = false;
  walk.afterFirst = true;
}

}  // namespace

bool KeepsOverwrittenValues(uint8_t reg) { return IsKeyRegister(reg); }

DummyWalk StartDummyWalk(uint8_t* out) {
  DummyWalk walk;
  ClearShadow(walk.shadow);
  walk.out = out;
  walk.cycleOut = out;
  walk.lastRank = kNoRegister;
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
