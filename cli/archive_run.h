#ifndef QUILLBARROW_CLI_ARCHIVE_RUN_H_
#define QUILLBARROW_CLI_ARCHIVE_RUN_H_

// The runs that list an audio archive, write a song into one, or take every
// song of one: in place, into a new pair, or into a folder of song files.
// Each song goes through the one-song pipeline (pipeline.h); an archive is
// written once, after its last song, and only when every song succeeded.
// A song read out of an archive into a file is an ordinary run: LoadSong
// reads it.

#include "cli/options.h"
#include "cli/run_plan.h"

/// Whether the plan, with its archives found, asks for a run of this file
/// rather than the one-song pipeline; the plan keeps the answer.
bool IsArchiveRun(const RunPlan& plan);

/// Runs it. Returns the exit status: 0, or 1 after one "ERROR: " line.
int RunArchive(const RunPlan& plan);

/// For a run that reads a song out of an archive: whether the file written
/// is none of the archive's own, by whatever name or link it is reached.
/// Returns kGoOn, or 1 after one "ERROR: " line.
int CheckOutputOutsideArchive(const RunPlan& plan);

#endif  // QUILLBARROW_CLI_ARCHIVE_RUN_H_
