#ifndef QUILLBARROW_IO_PAIR_REPLACEMENT_H_
#define QUILLBARROW_IO_PAIR_REPLACEMENT_H_

// Replacing the files of an audio archive, the pair or a packed archive's
// three, so that a stop at any moment leaves files the next run can trust
// or mend.
//
// The files cannot be renamed at once, so the small ones, the header and
// a packed archive's dictionary, are put on the disk before any file
// changes, in a journal beside the data file (its name plus
// ".quillbarrow-journal"), with the old of each and the size and CRC-32 of
// the old and the new data:
//
//   0   "QBJ1"
//   4   old data: u32 size, u32 CRC-32
//   12  new data: u32 size, u32 CRC-32
//   20  u32 size of the old header, its bytes; u32 size of the new header,
//       its bytes
//   ..  packed only: the same for the old and the new dictionary
//
// Then each file is replaced as any output is (output_file.h: written,
// flushed and renamed whole), data first, then the header, then the
// dictionary, each only where it changes, and the journal is removed. A
// stop before the data's rename leaves the old files; after every rename,
// the new ones; between them, new data beside some old small files, which
// the journal's new ones mend. Small files that cannot be replaced after
// the data was (a file mounted over the header: EBUSY) have the old files
// put back. A file that is missing counts as empty.
//
// The journal is a file of the tool's own: created new (CreateNewFile),
// never through a link, and read only where no link stands at its name.
// The paths are where the archive really is (the end of the data's chain
// of links), so that the journal is found by every path to it.

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_failure.h"

struct PairPaths {
  std::string data;
  std::string head;
  std::string dictionary{};  // a packed archive's third file; "" for a pair
};

/// The largest files of an archive this tool reads: far beyond any real
/// archive's (a few hundred chunks, a megabyte of data), so that a file
/// that is no archive, a sparse one of gigabytes say, is refused by its size
/// before its bytes take the memory. A journal holds two of each small file.
constexpr uint64_t kMaxArchiveHeadBytes = uint64_t{1} << 20;
constexpr uint64_t kMaxArchiveDataBytes = uint64_t{256} << 20;

/// The bytes of an archive's files.
struct ArchiveFiles {
  std::vector<uint8_t> head;
  std::vector<uint8_t> dictionary;  // empty for a kind without one
  std::vector<uint8_t> data;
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
/// `paths`, in this order: `event`, then `failed`, a file that could not be
/// read, created or written, then `after`.
struct PairReport {
  PairPaths paths;
  std::string journal;  // its journal's path
  PairEvent event = PairEvent::kNone;
  std::string refused;  // the file kNotRegular names
  FileError failed;
  PairEvent after = PairEvent::kNone;  // the small files kept in the journal
};

/// Replaces every file of the pair with `fresh`; `old` is what they hold
/// now. Returns 0, or -1 with why in `report`, when given; the old pair
/// then stands (put back when a small file could not follow the data), or,
/// where even that failed, the journal says how to finish.
int ReplacePair(const PairPaths& paths, const ArchiveFiles& old,
                const ArchiveFiles& fresh, PairReport* report = nullptr);

/// Reads what the pair's files hold now, a missing file as empty. Returns
/// false with the file that could not be read in `error`.
bool ReadCurrentPair(const PairPaths& paths, ArchiveFiles& files,
                     FileError& error);

/// Where a journal left beside the pair puts it. kIntact: no journal, or one
/// whose write never began or fully ended, now removed; kFinished: the
/// write stopped after the data and its small files have now been put in
/// place; kFailed: the report says what to do.
enum class PairRecovery { kIntact, kFinished, kFailed };

/// Settles a journal left by a run that stopped, with what it did in
/// `report`, when given. Reads the pair only when a journal is there.
PairRecovery RecoverPair(const PairPaths& paths, PairReport* report = nullptr);

#endif  // QUILLBARROW_IO_PAIR_REPLACEMENT_H_
