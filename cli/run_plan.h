#ifndef QUILLBARROW_CLI_RUN_PLAN_H_
#define QUILLBARROW_CLI_RUN_PLAN_H_

// Everything a run decides, worked out once from the options before any file
// is touched: the edits in their fixed order, the removal steps, the rule
// for the output's form and rate, and from those whether the run may stream.
// Nothing else keeps its own list of which options do what.

#include <cstdint>
#include <vector>

#include "cli/options.h"
#include "archives/archive_file.h"
#include "files/song_file.h"
#include "passes/remove_in_one_walk.h"
#include "song/song.h"

/// An edit of the whole song: prints its line and changes the song. Returns
/// false after printing one "ERROR: " line when the run must stop with
/// status 1.
using Edit = bool (*)(const Options& options, Song& song);

/// What a run does, decided once from the options and the archives found;
/// RunPlanned switches on it.
enum class RunKind {
  kSong,          // a song file into another, loaded whole
  kStreamedSong,  // the same, a block at a time when the files allow
  kArchiveSong,   // one song of the input archive into a file
  kListing,       // "/list": the input archive's sections and songs
  kEverySong,     // "/song all": each song of the input archive, into an
                  // archive or a folder of song files
  kFolderIntoArchive,  // "/song all" from a folder of song files: each into
                       // the slot its name's number gives
  kSongIntoArchive,     // the output is an archive: the input in place of
                        // the song "/song" names
  kPickWithoutArchive,  // "/song" with neither side an archive: refused
};

struct RunPlan {
  Options options;                 // the paths and the numbers the edits take
  RunKind kind = RunKind::kSong;
  std::vector<Edit> edits;         // in the order they run
  RemovalSet removals;             // the removal steps that run
  SongFormat output = FormatAuto;  // FormatAuto: the form the input is in
  SongAsk read;  // what reading the input asks: the import rate, the pick
  bool importRateGiven = false;  // "/rate": the input must be a capture
  bool archiveInput = false;  // the input is an archive: its song is read whole
  ArchivePaths inArchive;      // its files, when archiveInput
  bool archiveOutput = false;  // the output is an archive's data file
  ArchivePaths outArchive;     // its files, when archiveOutput
};

/// The rate a song file's name suggests: 700 Hz for .wlf, as the games that
/// use the name play, else 560 Hz. nullptr (no file) takes the latter.
uint16_t NamedRate(const char* path);

/// The plan of the run that `options` ask for.
RunPlan PlanRun(const Options& options);

/// Whether the run may stream: it is a song run with no edit, reads no
/// capture, no MIDI file and no archive and writes plain data, so a plain input can go
/// through the removal steps a block at a time. Whether the input and the
/// output allow it is found when they are opened. An edit added to the plan
/// after PlanRun still keeps it from streaming.
bool MayStream(const RunPlan& plan);

/// The rate a file's name says its song plays at, by the names' custom:
/// 700 Hz for ".wlf", 560 Hz for ".imf" (in any case), 0 for any other.
uint16_t RateOfName(const char* path);

/// What a song carried into or out of an audio archive is retimed between:
/// the input's rate (its archive's, its ZRT header's or its name's) and the
/// output's (its archive's or its name's), when both are known and differ
/// and neither "/convert" nor "/keeprate" is given; from == to when it is
/// not. A capture is imported at the output's rate already.
struct Retiming {
  uint16_t from = 0;
  uint16_t to = 0;
};
Retiming RetimingOf(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate);

/// The form the output is written in, once the input's is known.
SongFormat OutputForm(const RunPlan& plan, const SongRead& read);

/// The rate a ZRT output is written with: a ZRT input keeps its own, an
/// imported capture the rate it was timed at and an archive's song the
/// archive's, each retimed along with its delays by a conversion; any other
/// song takes the rate of "/zrt".
uint16_t OutputRate(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate);

#endif  // QUILLBARROW_CLI_RUN_PLAN_H_
