#ifndef QUILLBARROW_CLI_STREAMED_RUN_H_
#define QUILLBARROW_CLI_STREAMED_RUN_H_

// A run that never holds the whole song: the input is read a block at a
// time into one block of memory, each block is walked and its result
// written to the temporary output straight away, so memory stays a few
// blocks whatever the song's length and no large array must be cleared by
// the system before use. The default run (all three removal passes) and
// "/keepall" (none) stream, with no edit, over a regular file of plain data
// written as plain data; every other run loads the song whole.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/options.h"
#include "passes/remove_in_one_walk.h"
#include "song/file_block.h"
#include "song/output_file.h"
#include "song/song_file.h"

struct StreamedRun {
  SongReader* reader = nullptr;  // the input, opened by the caller
  Replacement output;
  bool removes = false;  // the three removal passes run; else a plain copy
  RemovalStream stream;
  std::unique_ptr<FileBlock> block;
  size_t filled = 0;     // bytes read into the block and not yet walked
  bool atEnd = false;    // the file has no more bytes
  RemovedBytes removed{};
};

/// Starts a streamed run of `input` when `options` allow one, the input is
/// a regular file in plain form and the output can be replaced. Otherwise
/// returns false having printed nothing and created nothing: the song is
/// then loaded whole from the same input, and any failure is reported
/// there.
bool StartStreamedRun(const Options& options, SongReader& input,
                      StreamedRun& run);

/// Reads and walks the rest of the song, writing the result, and sets
/// run.removed; the input is closed. Returns false after printing one
/// "ERROR: " line when the input cannot be read; the output is then left as
/// it was.
bool StreamSong(StreamedRun& run);

/// Puts the result in place of the output. Returns 0, or -1 after printing
/// one "ERROR: " line; the output is then left as it was.
int FinishStreamedRun(StreamedRun& run, const char* outPath);

#endif  // QUILLBARROW_CLI_STREAMED_RUN_H_
