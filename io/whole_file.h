#ifndef QUILLBARROW_IO_WHOLE_FILE_H_
#define QUILLBARROW_IO_WHOLE_FILE_H_

// Reading a small file whole: an archive's parts, a journal.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/file_failure.h"

enum class WholeFile { kRead, kMissing, kUnreadable };

/// Reads at most the first `limit` bytes of the regular file at `path` into
/// `bytes`, printing nothing; kMissing when there is no file to open
/// (`bytes` is then empty, as a missing file counts), kUnreadable for
/// anything but a regular file (a pipe, a device), with why in `*failure`
/// when given. Allocation failures throw.
WholeFile ReadFileUpTo(const char* path, size_t limit,
                       std::vector<uint8_t>& bytes,
                       FileFailure* failure = nullptr);

/// The same for the whole file.
inline WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes,
                               FileFailure* failure = nullptr) {
  return ReadFileUpTo(path, std::numeric_limits<size_t>::max(), bytes,
                      failure);
}

/// Whether the paths `a` and `b` both reach one file that is there, by
/// whatever names or links.
bool IsSameFile(const std::string& a, const std::string& b);

#endif  // QUILLBARROW_IO_WHOLE_FILE_H_
