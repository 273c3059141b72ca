#ifndef QUILLBARROW_CLI_STREAMED_RUN_H_
#define QUILLBARROW_CLI_STREAMED_RUN_H_

// A run that never holds the whole song: plain data is read a block at a
// time (PlainBlocks), each block goes through the removal engine a tile at a
// time, and each tile's result is written to the temporary output straight
// away, so memory stays a few blocks whatever the song's length and no large
// array must be cleared by the system before use. A run the plan lets stream
// (MayStream) does so over a regular file of plain data when the output can
// be replaced; every other run loads the song whole.

#include "cli/run_plan.h"
#include "forms/plain.h"
#include "io/byte_source.h"
#include "io/output_file.h"
#include "passes/remove_in_one_walk.h"

struct StreamedRun {
  ByteSource* source = nullptr;  // the input, opened once by the caller
  PlainBlocks blocks;
  RemovalStream removal;
  Replacement output;
  RemovedBytes removed{};
};

/// Starts a streamed run of `input` when `plan` allows one (MayStream), the
/// input is a regular file in plain form and the output can be replaced.
/// Otherwise returns false having printed nothing and created nothing: the
/// song is then loaded whole from the same input, and any failure is
/// reported there.
bool StartStreamedRun(const RunPlan& plan, ByteSource& input,
                      StreamedRun& run);

/// Walks the rest of the song in `blocks` through `removal`, handing the
/// result to `put`. Returns false when the source cannot be read.
bool RemoveInBlocks(PlainBlocks& blocks, RemovalStream& removal,
                    const ResultSink& put);

/// Reads and walks the rest of the song, writing the result, and sets
/// run.removed; the input is closed. Returns false after printing one
/// "ERROR: " line when the input cannot be read; the output is then left as
/// it was.
bool StreamSong(StreamedRun& run, const char* inPath);

/// Puts the result in place of the output. Returns 0, or -1 after printing
/// one "ERROR: " line; the output is then left as it was.
int FinishStreamedRun(StreamedRun& run, const char* outPath);

#endif  // QUILLBARROW_CLI_STREAMED_RUN_H_
