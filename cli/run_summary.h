#ifndef QUILLBARROW_CLI_RUN_SUMMARY_H_
#define QUILLBARROW_CLI_RUN_SUMMARY_H_

// What a run that puts songs into an archive reports at its end, "/quiet"
// or not: a row per song with its bytes before and after, the total saved,
// and for one song put in, what its slot held and how full it now is.

#include <cstddef>
#include <string>
#include <vector>

#include "archives/audio_archive.h"

/// A song slot's facts, for the summary.
struct SlotFacts {
  size_t number = 0;  // the song's, from 0
  size_t chunk = 0;
  std::string name;   // its tag's, "" without one
  bool placeholder = false;
  size_t bytes = 0;   // the chunk's
  double seconds = 0;  // the song's, at the archive's rate
};

/// The song slot `chunk` of `archive`, which has been checked.
SlotFacts FactsOf(const AudioArchive& archive, size_t chunk);

/// A song as a run changed it.
struct SongChange {
  SlotFacts before;
  SlotFacts after;
};

/// The table of `changes` and the bytes they saved in all.
void PrintSummary(const std::vector<SongChange>& changes);

/// For one song put in: what its slot held, and how full the chunk now is.
void PrintReplaced(const SongChange& change);

#endif  // QUILLBARROW_CLI_RUN_SUMMARY_H_
