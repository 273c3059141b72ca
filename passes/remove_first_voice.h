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

#endif  // QUILLBARROW_PASSES_REMOVE_FIRST_VOICE_H_
