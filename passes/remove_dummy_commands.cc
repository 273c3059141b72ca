#include "passes/remove_dummy_commands.h"

#include "song/opl2.h"
#include "song/register_shadow.h"

bool KeepsOverwrittenValues(uint8_t reg) {
  return (reg >= kKeyOnFirst && reg <= kKeyOnLast) || reg == kRhythm;
}

size_t RemoveDummyCommands(Song& song) {
  RegisterShadow shadow;  // written: written in this cycle, not yet output
  ClearShadow(shadow);
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  uint8_t* out = start;
  size_t cycle = 0;  // the first Command of the cycle being read
  // A cycle never writes more Commands than it reads, so `out` stays behind
  // the next unread Command.
  for (size_t in = 0; in + kCommandSize <= size; in += kCommandSize) {
    Command c = ReadCommand(start + in);
    if (out != start && KeepsOverwrittenValues(c.reg) &&
        IsWritten(shadow, c.reg)) {
      WriteCommand(out, Command{c.reg, shadow.value[c.reg], 0});
      out += kCommandSize;
    }
    RecordWrite(shadow, c.reg, c.value);
    bool last = in + 2 * kCommandSize > size;
    if (c.delay == 0 && !last) continue;
    if (in == cycle) {
      // A cycle of one Command comes out as it went in. About half the
      // cycles of real songs are such, and a song made of them takes a third
      // of the time this way: the snapshot's search for the one flag is hard
      // to predict.
      CopyCommand(out, start + in);
      out += kCommandSize;
      ClearWritten(shadow, c.reg);
    } else {
      // The snapshot holds at least this Command's register.
      out += EmitSnapshot(shadow, true, out);
      SetDelay(out - kCommandSize, c.delay);
    }
    cycle = in + kCommandSize;
  }
  size_t kept = static_cast<size_t>(out - start);
  song.bytes.resize(kept);
  return size - kept;
}
