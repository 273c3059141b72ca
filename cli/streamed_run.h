#ifndef QUILLBARROW_CLI_STREAMED_RUN_H_
#define QUILLBARROW_CLI_STREAMED_RUN_H_

// A run that never holds the whole song: the input is read a block at a
// time into one block of memory, each block is walked and its result
// written to the temporary output straight away, so memory stays a few
// blocks whatever the song's length and no large array must be cleared by
// the system before use. A run the plan lets stream (MayStream) does so over
// a regular file of plain data; every other run loads the song whole.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/run_plan.h"
#include "passes/remove_in_one_walk.h"
#include "io/file_block.h"
#include "io/output_file.h"
#include "forms/song_file.h"

struct StreamedRun {
  SongReader reader;
  Replacement output;
  RemovalStream stream;
  std::unique_ptr<FileBlock> block;
  size_t filled = 0;     // bytes read into the block and not yet walked
  bool atEnd = false;    // the file has no more bytes
  RemovedBytes removed{};
};

/// Starts a streamed run when `plan` allows one (MayStream), the input is a regular
/// file in plain form and the output can be replaced. Otherwise returns
/// false having printed nothing and created nothing: the song is then
/// loaded whole, and any failure is reported there.
bool StartStreamedRun(const RunPlan& plan, StreamedRun& run);

/// Reads and walks the rest of the song, writing the result, and sets
/// run.removed. Returns false after printing one "ERROR: " line when the
/// input cannot be read; the output is then left as it was.
bool StreamSong(StreamedRun& run);

/// Puts the result in place of the output. Returns 0, or -1 after printing
/// one "ERROR: " line; the output is then left as it was.
int FinishStreamedRun(StreamedRun& run, const char* outPath);

#endif  // QUILLBARROW_CLI_STREAMED_RUN_H_
