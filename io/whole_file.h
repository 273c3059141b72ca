#ifndef QUILLBARROW_IO_WHOLE_FILE_H_
#define QUILLBARROW_IO_WHOLE_FILE_H_

// Reading a small file whole: an archive's parts, a journal.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/byte_source.h"
#include "io/file_failure.h"

enum class WholeFile { kRead, kMissing, kUnreadable, kTooLarge };

/// What a read takes: a file larger than `maxSize` is refused by its size,
/// before any byte is read (kTooLarge), or with `prefix` read only that far;
/// with `followLink` false, a symbolic link at the path is not followed but
/// refused (kUnreadable, ELOOP), for the tool's own files.
struct WholeFileLimit {
  uint64_t maxSize = UINT64_MAX;
  bool followLink = true;
  bool prefix = false;
};

/// Reads the whole regular file at `path` into `bytes`, printing nothing;
/// kMissing when there is no file to open (`bytes` is then empty, as a
/// missing file counts), kUnreadable for anything but a regular file (a
/// pipe, a device), with why in `*failure` when given; within `*limit` when
/// given. Allocation failures throw.
WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes,
                        FileFailure* failure = nullptr,
                        const WholeFileLimit* limit = nullptr);

/// Reads at most the first `limit` bytes of the regular file at `path` into
/// `bytes`, as ReadWholeFile reads it whole.
inline WholeFile ReadFileUpTo(const char* path, size_t limit,
                              std::vector<uint8_t>& bytes,
                              FileFailure* failure = nullptr) {
  WholeFileLimit upTo;
  upTo.maxSize = limit;
  upTo.prefix = true;
  return ReadWholeFile(path, bytes, failure, &upTo);
}

/// The platform's part of ReadWholeFile (whole_file_posix.cc,
/// whole_file_windows.cc): opens the regular file at `path` as `source`,
/// refusing one larger than `within` allows by its size. kRead when open,
/// else why not, kept in `why`.
WholeFile OpenWholeFile(const char* path, const WholeFileLimit& within,
                        ByteSource& source, FileFailure& why);

/// Whether the paths `a` and `b` both reach one file that is there, by
/// whatever names or links.
bool IsSameFile(const std::string& a, const std::string& b);

#endif  // QUILLBARROW_IO_WHOLE_FILE_H_
