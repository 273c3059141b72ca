/*
 * Reads a regular file into memory in two steps: OpenWholeFile, the platform's part, checks and
 * opens it, then ReadRest takes its bytes up to the limit.
 */
#include "io/whole_file.h"

#include <algorithm>
#include <limits>

namespace {

// Closes the source on each way out of ReadWholeFile once it is open, an allocation failure thrown
// while reading included.
struct SourceCloser {
  ByteSource& source;
  ~SourceCloser() { CloseSource(source); }
};

}  // namespace

WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes,
                        FileFailure* failure, const WholeFileLimit* limit) {
  FileFailure ignored;
  FileFailure& why = failure != nullptr ? *failure : ignored;
  const WholeFileLimit none;
  const WholeFileLimit& within = limit != nullptr ? *limit : none;
  bytes.clear();
  ByteSource source;
  WholeFile opened = OpenWholeFile(path, within, source, why);
  if (opened != WholeFile::kRead) return opened;
  // Made only after a successful open, since for any other result OpenWholeFile has left nothing
  // to close.
  SourceCloser closer{source};
  // A file that grows while it is read stops at one byte past the limit.
  size_t most = static_cast<size_t>(
      std::min<uint64_t>(within.maxSize, std::numeric_limits<size_t>::max()));
  switch (ReadRest(source, bytes, most)) {
    case ReadEnd::kWhole:
      return WholeFile::kRead;
    case ReadEnd::kTooLong:
      if (within.prefix) return WholeFile::kRead;  // the first bytes
      bytes.clear();
      return WholeFile::kTooLarge;
    case ReadEnd::kFailed:
      break;
  }
  NoteError(why, source.error);
  return WholeFile::kUnreadable;
}
