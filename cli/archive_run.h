#ifndef QUILLBARROW_CLI_ARCHIVE_RUN_H_
#define QUILLBARROW_CLI_ARCHIVE_RUN_H_

// The runs that list an audio archive (or describe a song file), write a
// song into one, take every song of one (in place, into a new archive or
// into a folder of song files), or put a folder of song files back into
// one. Each song goes through the one-song pipeline (pipeline.h); an
// archive is written once, after its last song, and only when every song
// succeeded; a dry run stops there and says what it would write, and every
// run that puts songs in or takes them all out ends with its summary
// (run_summary.h).
// A song read out of an archive into a file is a run of one song
// (pipeline.h), which reads it from the archive the plan found.

#include "cli/options.h"
#include "cli/run_plan.h"

/// "/list": the sections of the input archive and a row per song slot.
/// Each run here returns the exit status: 0, or 1 after one "ERROR: " line.
int ListArchive(const RunPlan& plan);

/// "/song all": every song with music of the input archive, into the output
/// archive (in place when it is the input) or into the output folder.
int RunEverySong(const RunPlan& plan);

/// "/song all" from a folder: each song file in the slot its name's number
/// gives ("03-GETTHEM.wlf" into song 3), the archive written once, and only
/// when every file of the folder names a slot.
int RunFolderIntoArchive(const RunPlan& plan);

/// One song, from any input, in place of the song or chunk "/song" names in
/// the output archive.
int RunSongIntoArchive(const RunPlan& plan);

/// "/song" with neither side an archive.
int RefusePickWithoutArchive(const RunPlan& plan);

/// For a dry run: whether no archive of the run has a write that stopped,
/// which only a run that writes may settle. Returns whether the run goes
/// on; when not, one "ERROR: " line says why.
bool CheckNoStoppedWrite(const RunPlan& plan);

/// For a run that reads a song out of an archive: whether the file written
/// is none of the archive's own, by whatever name or link it is reached.
/// Returns whether the run goes on; when not, one "ERROR: " line says why.
bool CheckOutputOutsideArchive(const RunPlan& plan);

#endif  // QUILLBARROW_CLI_ARCHIVE_RUN_H_
