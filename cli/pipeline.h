#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include <cstdint>

#include "cli/options.h"
#include "song/song_file.h"

/// Loads the input into the run's one song, runs the passes that `options`
/// select in their fixed order, writes the output in the form `options`
/// name or else the input's, and returns the exit status: 0 on success, 1 on
/// a failed load or write or a bad truncation range.
int RunPipeline(const Options& options);

/// Loads options.inPath into `song`: a capture timed at the rate "/rate" or
/// the output gives, an archive's song the one "/song" picks. Prints what it
/// imported. Returns kGoOn, or the exit status after one "ERROR: " line.
int LoadInput(const Options& options, Song& song, SongRead& read);

/// Runs the passes `options` select on one loaded song, in their fixed
/// order, printing a line for each. Every run, of one song or of many,
/// passes its songs through here. Returns kGoOn or the exit status.
int RunSongPasses(const Options& options, Song& song);

/// The rate the song read as `read`, now playing at `readRate`, is written
/// with: only the ZRT form stores it.
uint16_t OutputRate(const Options& options, const SongRead& read,
                    uint16_t readRate);

/// The line that reports the write of a song to `path` in `output`.
void PrintWriting(const char* path, SongFormat output);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
