#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "io/byte_source.h"
#include "io/messages.h"

namespace {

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
  // Opened without waiting, so that a pipe with no writer is refused rather
  // than waited on; only a regular file has an end to read up to.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC |
                          (within.followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    NoteErrno(why);
    return errno == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  }
  struct stat st;
  ByteSource source;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && !within.prefix &&
      static_cast<uint64_t>(st.st_size) > within.maxSize) {
    close(fd);
    return WholeFile::kTooLarge;
  }
  if (!regular || (source.file = fdopen(fd, "rb")) == nullptr) {
    if (regular) NoteErrno(why);
    NoteWhy(why, kMsgNotRegularFile);
    close(fd);
    return WholeFile::kUnreadable;
  }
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

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
