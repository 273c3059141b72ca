#include "passes/remove_redundant_commands.h"

#include "song/register_shadow.h"

size_t RemoveRedundantCommands(Song& song) {
  const size_t size = song.size();
  if (size == 0) return 0;
  RegisterShadow shadow;
  ClearShadow(shadow);
  uint8_t* const start = song.bytes.data();
  const uint8_t* const end = start + size;
  // The first Command is always kept, so every later one has a kept Command
  // before the write position to take its wait.
  Command first = ReadCommand(start);
  RecordWrite(shadow, first.reg, first.value);
  uint16_t wait = first.delay;  // of the last kept Command
  uint8_t* out = start + kCommandSize;
  for (const uint8_t* in = out; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    bool written = IsWritten(shadow, c.reg);
    bool redundant = written & (shadow.value[c.reg] == c.value);
    // Only a register's first write sets its flag: setting it again on every
    // Command would make each test wait for the flag word just stored. The
    // value is recorded in any case; a repeat records the same one.
    if (!written) RecordWrite(shadow, c.reg, c.value);
    shadow.value[c.reg] = c.value;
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
  size_t kept = static_cast<size_t>(out - start);
  song.bytes.resize(kept);
  return size - kept;
}
