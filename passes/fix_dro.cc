#include "passes/fix_dro.h"

#include <new>
#include <vector>

#include "song/register_shadow.h"

namespace {

struct RegisterRange {
  uint8_t first;
  uint8_t last;
};

// The complete initial state: every operator and channel register of the 9
// channels, and the global registers a song relies on. Each operator group
// holds 18 operators in three runs of six, as the chip leaves offsets
// 0x06-0x07 and 0x0E-0x0F of every group unused. The timer registers
// 0x02-0x04 are not part of it.
const RegisterRange kDefaultRegisters[] = {
    {0x01, 0x01},                              // test, waveform select enable
    {0x08, 0x08},                              // CSM, note select
    {0x20, 0x25}, {0x28, 0x2D}, {0x30, 0x35},  // tremolo .. multiplier
    {0x40, 0x45}, {0x48, 0x4D}, {0x50, 0x55},  // key scale, output level
    {0x60, 0x65}, {0x68, 0x6D}, {0x70, 0x75},  // attack, decay
    {0x80, 0x85}, {0x88, 0x8D}, {0x90, 0x95},  // sustain level, release
    {0xA0, 0xA8},                              // frequency low byte
    {0xB0, 0xB8},                              // key-on, block, frequency
    {0xBD, 0xBD},                              // rhythm, depth
    {0xC0, 0xC8},                              // feedback, connection
    {0xE0, 0xE5}, {0xE8, 0xED}, {0xF0, 0xF5},  // waveform select
};

// Room for the snapshot in front of the song: one Command per register.
constexpr size_t kSnapshotRoom = kRegisterCount * kCommandSize;

void LoadDefaultState(RegisterShadow& shadow) {
  ClearShadow(shadow);
  for (const RegisterRange& range : kDefaultRegisters)
    for (int reg = range.first; reg <= range.last; ++reg)
      RecordWrite(shadow, static_cast<uint8_t>(reg), 0);
}

// Records the writes before the song's first wait and returns the position
// of the first Command that waits.
size_t AbsorbOpening(const Song& song, RegisterShadow& shadow) {
  size_t read = 0;
  for (; read < song.size(); read += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + read);
    if (c.delay != 0) break;
    RecordWrite(shadow, c.reg, c.value);
  }
  return read;
}

}  // namespace

bool FixDro(Song& song) {
  std::vector<uint8_t> fixed;
  try {
    ReserveSongBytes(fixed, song.size() + kSnapshotRoom);
  } catch (const std::bad_alloc&) {
    return false;
  }
  RegisterShadow shadow;
  LoadDefaultState(shadow);
  size_t rest = AbsorbOpening(song, shadow);
  // Only the snapshot's room is cleared before it is written; the rest is
  // copied straight into the reserved room.
  fixed.resize(kSnapshotRoom);
  fixed.resize(EmitSnapshot(shadow, false, fixed.data()));
  fixed.insert(fixed.end(),
               song.bytes.begin() + static_cast<std::ptrdiff_t>(rest),
               song.bytes.end());
  song.bytes.swap(fixed);
  return true;
}
