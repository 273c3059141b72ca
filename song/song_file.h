#ifndef QUILLBARROW_SONG_SONG_FILE_H_
#define QUILLBARROW_SONG_SONG_FILE_H_

// Loading and saving songs in every file form. The forms themselves live in
// one file each (plain.h, chunk.h, zrt.h); the table in song_file.cc is the
// one place that tells them apart, in the order written there, and the one
// place that prints their failures.

#include <cstdint>
#include <vector>

#include "song/file_form.h"
#include "song/song.h"

/// How `format` is named in the line that reports the write: "plain IMF
/// data", "AUDIOT chunk" or "ZRT file". FormatAuto must have been resolved.
const char* FormatName(SongFormat format);

/// Turns the file content `file` into the song's Commands and sets `found` to
/// the form it was in. On failure the song is untouched.
FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongFormat& found);

/// Reads the file at `path` into `song` and sets `found` to its form.
/// Returns 0, or -1 after printing one "ERROR: " line.
int LoadSong(Song& song, SongFormat& found, const char* path);

/// Writes `song` to `path` in `format` (plain, chunk or ZRT), replacing any
/// existing file only when the write has fully succeeded. Returns 0, or -1
/// after printing one "ERROR: " line; a song too large for its form creates
/// nothing.
int WriteSong(const Song& song, const char* path, SongFormat format);

#endif  // QUILLBARROW_SONG_SONG_FILE_H_
