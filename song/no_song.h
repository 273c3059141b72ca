#ifndef QUILLBARROW_SONG_NO_SONG_H_
#define QUILLBARROW_SONG_NO_SONG_H_

// Whether bytes read as IMF Commands are plainly no song. Any bytes make a
// plain IMF song, so a text file or a binary of another kind, named by a
// slip, would otherwise go into a game's archive as a song of hours. Two
// signs, each far from every real song and capture:
// - text: at least 90% of the bytes are printable ASCII or white space. In
//   a song most delay bytes are 0.
// - registers the OPL2 lacks: more than a quarter of the Commands write
//   one (register 0x00 aside, which long waits use). A song's writes go to
//   the chip's registers; random bytes miss them half the time.
// Only the first kNoSongTestBytes are looked at, so that a song read a
// block at a time is judged as one read whole.

#include <cstddef>
#include <cstdint>

enum class NoSongSign { kNone, kText, kAbsentRegisters };

constexpr size_t kNoSongTestBytes = size_t{1} << 16;

struct NoSongVerdict {
  NoSongSign sign = NoSongSign::kNone;
  size_t commands = 0;  // the Commands looked at
  size_t absent = 0;    // of them, writes to registers the OPL2 lacks
};

/// Looks at the Commands in the `size` bytes at `data` (a trailing part of
/// a Command is left out), at most kNoSongTestBytes of them.
NoSongVerdict JudgeSong(const uint8_t* data, size_t size);

#endif  // QUILLBARROW_SONG_NO_SONG_H_
