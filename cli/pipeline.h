#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include "cli/options.h"

/// Loads the input into the run's one song, runs the passes that `options`
/// select in their fixed order, writes the output in the form `options`
/// name or else the input's, and returns the exit status: 0 on success, 1 on
/// a failed load or write or a bad truncation range.
int RunPipeline(const Options& options);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
