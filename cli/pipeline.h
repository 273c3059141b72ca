#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include "cli/options.h"
#include "cli/run_plan.h"

/// The whole tool: prints the banner, parses the command line, then plans
/// and runs the run it asks for. Returns the exit status. Running out of
/// memory anywhere is reported as one "ERROR: " line and status 1.
int RunCommandLine(int argc, char** argv);

/// Plans the run `options` ask for and runs it (RunPlanned).
int RunPipeline(const Options& options);

/// Loads the input into the run's one song, or reads it a block at a time
/// when the plan and the files allow, runs the plan's edits in order and its
/// removal steps, writes the output in the plan's form, and returns the exit
/// status: 0 on success, 1 on a failed load or write or a failed edit.
int RunPlanned(const RunPlan& plan);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
