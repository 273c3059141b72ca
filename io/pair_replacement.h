#ifndef QUILLBARROW_IO_PAIR_REPLACEMENT_H_
#define QUILLBARROW_IO_PAIR_REPLACEMENT_H_

// Replacing the two files of an audio archive so that a stop at any moment
// leaves a pair the next run can trust or mend.
//
// The two files cannot be renamed at once, so the header, the small one,
// is put on the disk before either file changes, in a journal beside the
// data file (its name plus ".quillbarrow-journal"), with the old header and
// the size and CRC-32 of the old and the new data:
//
//   0   "QBJ1"
//   4   old data: u32 size, u32 CRC-32
//   12  new data: u32 size, u32 CRC-32
//   20  u32 size of the old header, its bytes; u32 size of the new header,
//       its bytes
//
// Then each file is replaced as any output is (output_file.h: written,
// flushed and renamed whole), data first, header second, and the journal is
// removed. A stop before the data's rename leaves the old pair; after both
// renames, the new one; between them, new data under the old header, which
// the journal's new header mends. A file that is missing counts as empty.

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_failure.h"

struct PairPaths {
  std::string data;
  std::string head;
};

/// The journal's path for the pair.
std::string JournalPath(const PairPaths& paths);

/// What a replacement or a recovery of the pair did or found, for the
/// driver to say: one value for each row of io/pair_events.def, which also
/// holds its line.
enum class PairEvent {
  kNone,
#define PAIR_EVENT(name, ...) name,
#include "io/pair_events.def"
#undef PAIR_EVENT
};

/// What the driver reports of a replacement or a recovery of the pair at
/// `paths`, in this order: `event`, then a file that could not be read,
/// created or written, then kHeaderKeptInJournal when `headerKept`.
struct PairReport {
  PairPaths paths;
  std::string journal;     // its journal's path
  PairEvent event = PairEvent::kNone;
  std::string refused;     // the file kNotRegular names
  FileError failed;
  bool headerKept = false;
};

/// Replaces both files of the pair with `head` and `data`; `oldHead` and
/// `oldData` are what they hold now. Returns 0, or -1 with why in `report`,
/// when given; the old pair then stands, or the journal says how to finish
/// (and the next run does).
int ReplacePair(const PairPaths& paths, const std::vector<uint8_t>& oldHead,
                const std::vector<uint8_t>& oldData,
                const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& data,
                PairReport* report = nullptr);

/// Reads what the pair's files hold now, a missing file as empty. Returns
/// false with the file that could not be read in `error`.
bool ReadCurrentPair(const PairPaths& paths, std::vector<uint8_t>& head,
                     std::vector<uint8_t>& data, FileError& error);

/// Where a journal left beside the pair puts it. kIntact: no journal, or one
/// whose write never began or fully ended, now removed; kFinished: the
/// write stopped between the two files and its header has now been put in
/// place; kFailed: the report says what to do.
enum class PairRecovery { kIntact, kFinished, kFailed };

/// Settles a journal left by a run that stopped, with what it did in
/// `report`, when given. Reads the pair only when a journal is there.
PairRecovery RecoverPair(const PairPaths& paths, PairReport* report = nullptr);

#endif  // QUILLBARROW_IO_PAIR_REPLACEMENT_H_
