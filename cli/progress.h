#ifndef QUILLBARROW_CLI_PROGRESS_H_
#define QUILLBARROW_CLI_PROGRESS_H_

// The lines that tell what a run does, as against its errors and its
// summary: "/quiet" turns them off for scripts, which then see only the
// "ERROR: " lines and the summary of what was written.

#include "io/printf_like.h"

/// Whether progress lines are printed; set once, before the banner.
void ShowProgress(bool shown);

/// Prints `format` as printf does, unless "/quiet" turned progress off.
QB_PRINTF_LIKE(1, 2) void Progress(const char* format, ...);

#endif  // QUILLBARROW_CLI_PROGRESS_H_
