#include "passes/remove_redundant_commands.h"

#include "song/register_shadow.h"

namespace {

bool HoldsValue(const RegisterShadow& shadow, const Command& c) {
  return IsWritten(shadow, c.reg) && shadow.value[c.reg] == c.value;
}

}  // namespace

size_t RemoveRedundantCommands(Song& song) {
  RegisterShadow shadow;
  ClearShadow(shadow);
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  uint8_t* out = start;
  for (size_t in = 0; in + kCommandSize <= size; in += kCommandSize) {
    Command c = ReadCommand(start + in);
    // A register is only recorded by a kept Command, so a redundant one
    // always has a Command before it to take its wait. When that wait is
    // full, the write is kept instead: it is harmless and keeps the ticks.
    if (HoldsValue(shadow, c) && MergeWait(out - kCommandSize, c.delay))
      continue;
    RecordWrite(shadow, c.reg, c.value);
    WriteCommand(out, c);
    out += kCommandSize;
  }
  size_t kept = static_cast<size_t>(out - start);
  song.bytes.resize(kept);
  return size - kept;
}
