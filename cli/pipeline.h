#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include "cli/options.h"
#include "cli/run_plan.h"
#include "files/song_file.h"
#include "io/byte_source.h"

/// The whole tool: prints the banner, parses the command line, then plans
/// and runs the run it asks for. Returns the exit status. Running out of
/// memory anywhere is reported as one "ERROR: " line and status 1.
int RunCommandLine(int argc, char** argv);

/// Plans the run `options` ask for and runs it (RunPlanned, or RunArchive
/// for a run that lists an archive, writes into one or takes all its songs).
int RunPipeline(const Options& options);

/// Loads the input into the run's one song, or reads it a block at a time
/// when the plan and the files allow, runs the plan's edits in order and its
/// removal steps, writes the output in the plan's form, and returns the exit
/// status: 0 on success, 1 on a failed load or write or a failed edit.
int RunPlanned(const RunPlan& plan);

/// Loads the plan's input, opened as `input`, which it closes, into `song`:
/// a capture timed at the plan's rate, an archive's song the one "/song"
/// picks. Prints what it imported. Returns whether the run goes on; when
/// not, one "ERROR: " line says why.
bool LoadInput(const RunPlan& plan, ByteSource& input, Song& song,
               SongRead& read);

/// Runs the plan's edits in order and its removal steps on one loaded song,
/// printing a line for each, and the note when the first channel's notes
/// were dropped from a song that is no capture (`imported`: it is one).
/// Every run, of one song or of many, passes its songs through here.
/// Returns whether the run goes on.
bool RunSongPasses(const RunPlan& plan, Song& song, bool imported);

/// The line that reports the write of a song to `path` in `output`.
void PrintWriting(const char* path, SongFormat output);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
