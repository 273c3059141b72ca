#ifndef QUILLBARROW_CLI_EDITS_H_
#define QUILLBARROW_CLI_EDITS_H_

// The edits a run plan lists (run_plan.h), each one pass with the line that
// reports it.

#include "cli/run_plan.h"

/// "/fixdro": repairs the song's opening. When the pass cannot, this says so
/// and the run goes on with the song as it was, as the repair is only a
/// help: the exit status stays 0.
bool RunFixDro(const Options& options, Song& song);

/// "/truncate": keeps the range of ticks, which must lie inside the song.
bool RunTruncate(const Options& options, Song& song);

/// "/convert": retimes the song from one rate to another.
bool RunConvert(const Options& options, Song& song);

#endif  // QUILLBARROW_CLI_EDITS_H_
