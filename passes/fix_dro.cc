#include "passes/fix_dro.h"

#include <new>
#include <vector>

#include "song/opl2.h"
#include "song/register_shadow.h"

namespace {

// The complete initial state: every register the chip has (opl2.h) but the
// timers, which belong to the program driving the chip, not to the song:
// the 90 operator and 27 channel registers of the 9 channels, 0xBD, and the
// global registers 0x01 and 0x08.
constexpr bool InInitialState(uint8_t reg) {
  return IsOpl2Register(reg) && !IsTimerRegister(reg);
}

constexpr int CountInitialState() {
  int count = 0;
  for (int reg = 0; reg < kRegisterCount; ++reg)
    if (InInitialState(static_cast<uint8_t>(reg))) ++count;
  return count;
}
static_assert(CountInitialState() == 120, "the chip's 120 sounding registers");

// Room for the snapshot in front of the song: one Command per register.
constexpr size_t kSnapshotRoom = kRegisterCount * kCommandSize;

void LoadDefaultState(RegisterShadow& shadow) {
  ClearShadow(shadow);
  for (int reg = 0; reg < kRegisterCount; ++reg)
    if (InInitialState(static_cast<uint8_t>(reg)))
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
