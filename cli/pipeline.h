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

/// Plans the run `options` ask for and runs it (RunPlanned).
int RunPipeline(const Options& options);

/// Runs the plan by its kind: one song, streamed or loaded whole, into the
/// output in the plan's form, or a run of an audio archive (archive_run.h).
/// Returns the exit status: 0 on success, 1 after one "ERROR: " line.
int RunPlanned(const RunPlan& plan);

/// Opens the plan's input as `input`, unless it is an archive, whose files
/// LoadInput reads whole. Returns false after one "ERROR: " line.
bool OpenPlannedInput(const RunPlan& plan, ByteSource& input);

/// Loads the plan's input into `song`: the song "/song" picks out of the
/// archive the plan found, or the file opened as `input`, which it closes; a
/// capture timed at the plan's rate. Prints what it imported. Returns whether
/// the run goes on; when not, one "ERROR: " line says why.
bool LoadInput(const RunPlan& plan, ByteSource& input, Song& song,
               SongRead& read);

/// Runs the plan's edits in order, the retiming between an archive's rate
/// and another (RetimingOf), and its removal steps on one loaded song, read
/// as `read` tells, printing a line for each, and the note when the first
/// channel's notes were dropped from a song that is no capture. Every run,
/// of one song or of many, passes its songs through here. Returns whether
/// the run goes on.
bool RunSongPasses(const RunPlan& plan, Song& song, const SongRead& read);

/// Why the Commands in the `size` bytes at `data` look like no song
/// (JudgeSong), as the messages say it; "" when they look like one.
std::string NoSongReason(const uint8_t* data, size_t size);

/// The note on standard error for a plain run whose input looks like no
/// song, which is read all the same.
void NoteNoSong(const char* path, const uint8_t* data, size_t size);

/// Whether the song may be written to `path`: not in place of a folder, and
/// unless "/force" is given, not over a file named as an audio archive's
/// header or dictionary, or one that holds a capture, a MIDI file or a gzip
/// stream, which a slip of the command line would destroy. Prints one
/// "ERROR: " line, saying what the file is, when not.
bool GuardOutput(const RunPlan& plan, const std::string& path);

/// The line that opens the load of a song: its path, but for an archive,
/// whose line, naming the song, comes once the song is found.
void PrintLoading(const RunPlan& plan);

/// The line that opens the load of song `number` of the archive at `path`.
void PrintLoadingArchiveSong(const std::string& path, size_t number,
                             const SongSlot& slot);

/// Writes `song` to `path` in `form` or, in a dry run, says how many bytes
/// it would write; `written`, when given, gets that number. A song taken
/// out of an archive as a chunk (`read` says so) keeps what followed its
/// chunk there (its tag, with its length word fitted to the song), so that
/// it is stored as the game stores it and adplay, which refuses a chunk that
/// ends with its Commands, plays it. Returns whether it succeeded; when not,
/// one "ERROR: " line says why.
bool WritePlannedSong(const RunPlan& plan, const Song& song, const char* path,
                      SongFormat form, const SongRead* read = nullptr,
                      size_t* written = nullptr);

/// Loads the song file at `path`, not opened yet, as LoadInput does.
bool LoadSongFile(const RunPlan& plan, const char* path, Song& song,
                  SongRead& read);

/// The line that reports the write of a song to `path` in `output`.
void PrintWriting(const char* path, SongFormat output);

#endif  // QUILLBARROW_CLI_PIPELINE_H_
