#include "passes/remove_first_voice.h"

#include <array>

#include "song/opl2.h"
#include "song/register_shadow.h"

using RegisterSet = std::array<bool, kRegisterCount>;

static constexpr RegisterSet MakeFirstVoiceSet() {
  RegisterSet set{};
  for (uint8_t reg : RegistersOfChannel(0)) set[reg] = true;
  return set;
}

// The first channel's registers as a lookup, built at compile time.
static constexpr RegisterSet kFirstVoiceSet = MakeFirstVoiceSet();

bool IsFirstVoiceRegister(uint8_t reg) { return kFirstVoiceSet[reg]; }

namespace {

// Gives the wait of a dropped Command to the last kept one before `out`, or
// to a filler at `out` when that wait is full. Returns the new write
// position. Nothing kept yet: the wait is dropped.
uint8_t* KeepWait(bool keptAny, uint8_t* out, uint16_t delay) {
  if (!keptAny || MergeWait(out - kCommandSize, delay)) return out;
  // The kept wait is full: an inaudible write takes the ticks instead.
  WriteCommand(out, MakeFiller(delay));
  return out + kCommandSize;
}

}  // namespace

void WalkFirstVoice(FirstVoiceWalk& walk, const uint8_t* in,
                    const uint8_t* end) {
  uint8_t* const firstOut = walk.out;
  uint8_t* out = firstOut;
  for (; in != end; in += kCommandSize) {
    // Every Command is copied whole, and only a kept one advances the write
    // position.
    Command c = ReadCommand(in);
    CopyCommand(out, in);
    bool drop = IsFirstVoiceRegister(c.reg);
    out += drop ? 0 : kCommandSize;
    // Whether anything is kept is only asked for a dropped wait, which is
    // rare: the write position tells it for this walk.
    if (drop && c.delay != 0)
      out = KeepWait(walk.keptAny || out != firstOut, out, c.delay);
  }
  walk.keptAny = walk.keptAny || out != firstOut;
  walk.out = out;
}

void NoteDroppedNotes(FirstVoiceWalk& walk, const uint8_t* in,
                      const uint8_t* end) {
  for (; !walk.droppedNote && in != end; in += kCommandSize)
    walk.droppedNote = KeysFirstChannel(in[0], in[1]);
}

size_t RemoveFirstVoice(Song& song) {
  uint8_t* const start = song.bytes.data();
  const size_t size = song.size();
  FirstVoiceWalk walk = StartFirstVoiceWalk(start);
  WalkFirstVoice(walk, start, start + size);
  size_t kept = static_cast<size_t>(walk.out - start);
  song.bytes.resize(kept);
  return size - kept;
}
