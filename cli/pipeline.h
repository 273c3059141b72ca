#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include "cli/options.h"
#include "song/song.h"

/// Loads the input, runs the passes that `options` select in their fixed
/// order, writes the output, and returns the exit status: 0 on success, 1 on
/// a failed load or write or a bad truncation range.
int RunPipeline(Options& options, Song& song);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
