#include "passes/remove_dummy_commands.h"

#include "song/register_shadow.h"

bool KeepsOverwrittenValues(uint8_t reg) {
  return (reg >= kKeyOnFirst && reg <= kKeyOnLast) || reg == kRhythm;
}

namespace {

// Writes out the cycle that ends with the Command at `in`, whose first
// Command is at `cycle`, and returns the new write position.
uint8_t* EndCycle(RegisterShadow& shadow, const uint8_t* cycle,
                  const uint8_t* in, uint8_t* out) {
  if (in == cycle) {
    // A cycle of one Command comes out as it went in. About half the cycles
    // of real songs are such, and a song made of them would otherwise take
    // three times as long: the snapshot's search for the one flag is hard
    // to predict.
    CopyCommand(out, in);
    return out + kCommandSize;
  }
  Command c = ReadCommand(in);
  RecordWrite(shadow, c.reg, c.value);
  // The snapshot holds at least this Command's register.
  out += EmitSnapshot(shadow, true, out);
  SetDelay(out - kCommandSize, c.delay);
  return out;
}

}  // namespace

size_t RemoveDummyCommands(Song& song) {
  const size_t size = song.size();
  if (size == 0) return 0;
  RegisterShadow shadow;  // written: written in this cycle, not yet output
  ClearShadow(shadow);
  uint8_t* const start = song.bytes.data();
  const uint8_t* const end = start + size;
  const uint8_t* const last = end - kCommandSize;
  uint8_t* out = start;
  const uint8_t* cycle = start;  // the first Command of the cycle being read
  bool later = false;            // a cycle has been written out
  // A cycle never writes more Commands than it reads, so `out` stays behind
  // the next unread Command.
  for (const uint8_t* in = start; in != end; in += kCommandSize) {
    Command c = ReadCommand(in);
    if (later && KeepsOverwrittenValues(c.reg) && IsWritten(shadow, c.reg)) {
      WriteCommand(out, Command{c.reg, shadow.value[c.reg], 0});
      out += kCommandSize;
    }
    if (c.delay == 0 && in != last) {
      RecordWrite(shadow, c.reg, c.value);
      continue;
    }
    out = EndCycle(shadow, cycle, in, out);
    cycle = in + kCommandSize;
    later = true;
  }
  size_t kept = static_cast<size_t>(out - start);
  song.bytes.resize(kept);
  return size - kept;
}
