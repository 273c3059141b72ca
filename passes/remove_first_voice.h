#ifndef QUILLBARROW_PASSES_REMOVE_FIRST_VOICE_H_
#define QUILLBARROW_PASSES_REMOVE_FIRST_VOICE_H_

// Drops the writes to the chip's first channel, which games usually keep for
// AdLib sound effects, so that a song played under them loses nothing.

#include <cstddef>
#include <cstdint>

#include "song/song.h"

/// Whether `reg` is one of the 13 registers of the first channel: its two
/// operators' registers and its three channel registers (not 0xBD).
bool IsFirstVoiceRegister(uint8_t reg);

/// Removes, in place, every Command that writes a first-channel register. A
/// removed Command's wait moves onto the last kept Command; where that would
/// pass kMaxDelay, the removed Command becomes a filler Command with the same
/// wait instead. Waits of Commands removed before anything is kept are
/// dropped, so the song starts that much earlier. The size stays a multiple
/// of 4. Returns the bytes removed.
size_t RemoveFirstVoice(Song& song);

/// The pass as a walk that can stop after any Command and go on later, so
/// that the removal passes can walk a song together a tile at a time (see
/// remove_in_one_walk.h).
struct FirstVoiceWalk {
  uint8_t* out;   // where the next kept Command goes
  bool keptAny;  // a Command has been kept, before walk.out
  bool droppedNote;  // a dropped Command started a note (KeysFirstChannel)
};

/// A walk that writes its first Command at `out`.
inline FirstVoiceWalk StartFirstVoiceWalk(uint8_t* out) {
  return FirstVoiceWalk{out, false, false};
}

/// Runs the pass over the Commands in [in, end), the next of the song,
/// writing what it keeps at walk.out, which may be in the same array as `in`
/// but not past it. Only the last Command before walk.out may still change
/// (a later wait is merged into it); every one before it is final.
void WalkFirstVoice(FirstVoiceWalk& walk, const uint8_t* in,
                    const uint8_t* end);

/// Sets walk.droppedNote when a Command in [in, end), which the walk is to
/// take next, starts a note on the first channel (KeysFirstChannel), which
/// the walk then drops. A walk of its own, to be called before
/// WalkFirstVoice overwrites `in`, so that the copying walk stays as tight
/// as it is; it looks no further once a note is found.
void NoteDroppedNotes(FirstVoiceWalk& walk, const uint8_t* in,
                      const uint8_t* end);

#endif  // QUILLBARROW_PASSES_REMOVE_FIRST_VOICE_H_
