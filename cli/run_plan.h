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

struct RunPlan {
  Options options;                 // the paths and the numbers the edits take
  std::vector<Edit> edits;         // in the order they run
  RemovalSet removals;             // the removal steps that run
  SongFormat output = FormatAuto;  // FormatAuto: the form the input is in
  uint16_t importRate = kDefaultImportRate;  // the rate a capture is timed at
  bool importRateGiven = false;  // "/rate": the input must be a capture
  // The run lists an audio archive, writes into one or takes all its songs
  // (archive_run.h); a song read out of one into a file is an ordinary run.
  bool archiveRun = false;
  bool archiveInput = false;  // the input is an archive: its song is read whole
  ArchivePaths inArchive;      // its files, when archiveInput
  bool archiveOutput = false;  // the output is an archive's data file
  ArchivePaths outArchive;     // its files, when archiveOutput
};

/// The plan of the run that `options` ask for.
RunPlan PlanRun(const Options& options);

/// Whether the run may stream: it has no edit, reads no capture, no MIDI
/// file and no archive and writes plain data, so a plain input can go through the removal steps a block at
/// a time. Whether the input and the output allow it is found when they are
/// opened. Derived from the plan each time, so it can never disagree with it.
bool MayStream(const RunPlan& plan);

/// The form the output is written in, once the input's is known.
SongFormat OutputForm(const RunPlan& plan, const SongRead& read);

/// The rate a ZRT output is written with: a ZRT input keeps its own, an
/// imported capture the rate it was timed at and an archive's song the
/// archive's, each retimed along with its delays by a conversion; any other
/// song takes the rate of "/zrt".
uint16_t OutputRate(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate);

#endif  // QUILLBARROW_CLI_RUN_PLAN_H_
