#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

WholeFile ReadFileUpTo(const char* path, size_t limit,
                       std::vector<uint8_t>& bytes, FileFailure* failure) {
  FileFailure ignored;
  FileFailure& why = failure != nullptr ? *failure : ignored;
  bytes.clear();
  // Opened without waiting, so that a pipe with no writer is refused rather
  // than waited on; only a regular file has an end to read up to.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    NoteErrno(why);
    return errno == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  }
  struct stat st;
  ByteSource source;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || (source.file = fdopen(fd, "rb")) == nullptr) {
    if (regular) NoteErrno(why);
    NoteWhy(why, kMsgNotRegularFile);
    close(fd);
    return WholeFile::kUnreadable;
  }
  SourceCloser closer{source};
  ReadEnd end = ReadRest(source, bytes, limit);
  if (end == ReadEnd::kWhole || end == ReadEnd::kTooLong)
    return WholeFile::kRead;
  NoteError(why, source.error);
  return WholeFile::kUnreadable;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
