#include "passes/remove_redundant_commands.h"

#include <algorithm>
#include <iterator>

RedundantWalk StartRedundantWalk(uint8_t* out) {
  RedundantWalk walk;
  std::fill(std::begin(walk.held), std::end(walk.held), 0);
  walk.out = out;
  walk.wait = 0;
  walk.keptAny = false;
  return walk;
}

void WalkRedundantCommands(RedundantWalk& walk, const uint8_t* in,
                           const uint8_t* end) {
  if (in == end) return;
  uint16_t* const held = walk.held;
  uint8_t* out = walk.out;
  uint16_t wait = walk.wait;
  // The first Command is always kept, so every later one has a kept Command
  // before the write position to take its wait.
  if (!walk.keptAny) {
    Command first = ReadCommand(in);
    held[first.reg] = kHeld | first.value;
    CopyCommand(out, in);
    out += kCommandSize;
    wait = first.delay;
    walk.keptAny = true;
    in += kCommandSize;
  }
  for (; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    uint16_t value = kHeld | c.value;
    bool redundant = held[c.reg] == value;
    // A repeat records the same value again.
    held[c.reg] = value;
    // Every Command is copied, and every wait is merged onto the last kept
    // Command: a kept Command starts a wait of its own at 0 and takes its
    // own delay into it, a repeat adds its delay to the wait before it. Only
    // the write position and the wait depend on the comparison, and the wait
    // stays in a register: reading it back from the Command just written
    // would chain each Command to the one before.
    CopyCommand(out, in);
    out += redundant ? 0 : kCommandSize;
    wait = redundant ? wait : 0;
    if (!MergeWait(out - kCommandSize, wait, c.delay)) {
      // The wait before is full: the repeat is kept instead; it is harmless
      // and keeps the ticks.
      out += kCommandSize;
      wait = c.delay;
    }
  }
  walk.out = out;
  walk.wait = wait;
}

size_t RemoveRedundantCommands(Song& song) {
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  RedundantWalk walk = StartRedundantWalk(start);
  WalkRedundantCommands(walk, start, start + size);
  size_t kept = static_cast<size_t>(walk.out - start);
  song.bytes.resize(kept);
  return size - kept;
}
