#ifndef QUILLBARROW_SONG_IMF_FILE_H_
#define QUILLBARROW_SONG_IMF_FILE_H_

// Loading and saving songs in their three file forms.
//
// Plain IMF data: the Commands back to back and nothing else. A trailing 1 to
//   3 bytes that do not make a whole Command are ignored.
// AUDIOT chunk:
//   0     length L  u16  bytes of Commands that follow (not counting itself)
//   2     L bytes of Commands; anything after them is ignored and not written
//   Some real chunk files stop one or two bytes short, inside the last
//   Command's delay: those bytes read as 0. A larger shortfall is rejected.
//   Written only when the song has at most 65535 bytes.
// ZRT: recognised by its magic; see zrt.h.
//
// Nothing in the file says whether an unpacked file carries a length, so
// IsChunk guesses it from the first words (see imf_file.cc).

#include <cstddef>
#include <cstdint>

#include "song/song.h"

enum SongFormat {
  FormatPlain = 0,
  FormatChunk = 1,
  FormatZrt = 2,
  FormatAuto = 3,  // the output takes the form of the input
};

constexpr size_t kChunkPrefixSize = 2;
constexpr size_t kMaxChunkLength = 65535;

/// Whether the file content `data` of `size` bytes, not packed, starts with
/// a chunk length.
bool IsChunk(const uint8_t* data, size_t size);

/// Turns the raw file content held in song.bytes into the song's Commands, in
/// place, and sets `found` to the form it was in. Returns 0, or -1 after
/// printing one "ERROR: " line naming `path`.
int DecodeSong(Song& song, SongFormat& found, const char* path);

/// Reads the file at `path` into `song`. A `format` of FormatAuto becomes the
/// form found in the file; any other value is left alone. Returns 0, or -1
/// after printing one "ERROR: " line.
int LoadSong(Song& song, SongFormat& format, const char* path);

/// Writes `song` to `path` in `format` (plain, chunk or ZRT), replacing any
/// existing file only when the write has fully succeeded. Returns 0, or -1
/// after printing one "ERROR: " line; a song too large for its form creates
/// nothing.
int WriteSong(const Song& song, const char* path, SongFormat format);

#endif  // QUILLBARROW_SONG_IMF_FILE_H_
