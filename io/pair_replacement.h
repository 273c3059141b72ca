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
// The journal is a file of the tool's own: created new (CreateNewFile),
// never through a link, and read only where no link stands at its name.
// Then each file is replaced as any output is (output_file.h: written,
// flushed and renamed whole), data first, header second, and the journal is
// removed. A stop before the data's rename leaves the old pair; after both
// renames, the new one; between them, new data under the old header, which
// the journal's new header mends. A header that cannot be replaced after
// the data was (a file mounted over it: EBUSY) has the old data put back.
// A file that is missing counts as empty.
//
// The paths are where the pair really is (the end of the data's chain of
// links), so that the journal is found by every path to the archive.

#include <cstdint>
#include <string>
#include <vector>

struct PairPaths {
  std::string data;
  std::string head;
};

/// The largest files of a pair this tool reads: far beyond any real
/// archive's (a few hundred chunks, a megabyte of data), so that a file
/// that is no archive, a sparse one of gigabytes say, is refused by its size
/// before its bytes take the memory. A journal holds two headers.
constexpr uint64_t kMaxArchiveHeadBytes = uint64_t{1} << 20;
constexpr uint64_t kMaxArchiveDataBytes = uint64_t{256} << 20;

/// The journal's path for the pair.
std::string JournalPath(const PairPaths& paths);

/// Replaces both files of the pair with `head` and `data`; `oldHead` and
/// `oldData` are what they hold now. Returns 0, or -1 after printing one
/// "ERROR: " line; the old pair then stands (the data put back when the
/// header could not follow it), or, where even that failed, the journal
/// says how to finish.
int ReplacePair(const PairPaths& paths, const std::vector<uint8_t>& oldHead,
                const std::vector<uint8_t>& oldData,
                const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& data);

/// Reads what the pair's files hold now, a missing file as empty. Returns
/// false after printing one "ERROR: " line.
bool ReadCurrentPair(const PairPaths& paths, std::vector<uint8_t>& head,
                     std::vector<uint8_t>& data);

/// Where a journal left beside the pair puts it. kIntact: no journal, or one
/// whose write never began or fully ended, now removed; kFinished: the
/// write stopped between the two files and its header has now been put in
/// place; kFailed: one "ERROR: " line says what to do.
enum class PairRecovery { kIntact, kFinished, kFailed };

/// Settles a journal left by a run that stopped, printing a line of what
/// it did. Reads the pair only when a journal is there.
PairRecovery RecoverPair(const PairPaths& paths);

#endif  // QUILLBARROW_IO_PAIR_REPLACEMENT_H_
