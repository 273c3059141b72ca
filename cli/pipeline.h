#ifndef QUILLBARROW_CLI_PIPELINE_H_
#define QUILLBARROW_CLI_PIPELINE_H_

#include <string>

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

/// A tag's name as the messages show it: its bytes come from the archive, so
/// any that is not printable ASCII shows as '?'.
std::string PrintableName(const std::string& name);

/// The line that opens the load of a song: its path, but for an archive,
/// whose line, naming the song, comes once the song is found.
void PrintLoading(const RunPlan& plan);

/// The line that opens the load of song `number` of the archive at `path`.
void PrintLoadingArchiveSong(const std::string& path, size_t number,
                             const SongSlot& slot);

/// The line that reports the write of a song to `path` in `output`.
void PrintWriting(const char* path, SongFormat output);

/// Writes the song read as `read` tells to `path` in `output`: a song taken
/// out of an archive as a chunk keeps what followed its chunk there (its tag,
/// with its length word fitted to the song), so that it is stored as the
/// game stores it and adplay, which refuses a chunk that ends with its
/// Commands, plays it. Returns WriteSong's result.
int WriteOutput(const Song& song, const char* path, SongFormat output,
                const SongRead& read);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
