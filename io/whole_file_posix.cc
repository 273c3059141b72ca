#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "io/byte_source.h"
#include "io/messages.h"

WholeFile OpenWholeFile(const char* path, const WholeFileLimit& within,
                        ByteSource& source, FileFailure& why) {
  // Opened without waiting, so that a pipe with no writer is refused rather
  // than waited on; only a regular file has an end to read up to.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC |
                          (within.followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    NoteErrno(why);
    return errno == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && !within.prefix &&
      static_cast<uint64_t>(st.st_size) > within.maxSize) {
    close(fd);
    return WholeFile::kTooLarge;
  }
  if (regular && (source.file = fdopen(fd, "rb")) != nullptr)
    return WholeFile::kRead;
  if (regular) NoteErrno(why);
  NoteWhy(why, kMsgNotRegularFile);
  close(fd);
  return WholeFile::kUnreadable;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
