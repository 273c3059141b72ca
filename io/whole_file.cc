#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "io/file_block.h"

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

}  // namespace

WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  // Opened without waiting, so that a pipe with no writer is refused rather
  // than waited on; only a regular file has an end to read up to.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  FdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return WholeFile::kUnreadable;
  bytes.clear();
  std::unique_ptr<FileBlock> block(new FileBlock);
  for (;;) {
    ssize_t got = read(fd, block->bytes, kFileBlockSize);
    if (got == 0) return WholeFile::kRead;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return WholeFile::kUnreadable;
    bytes.insert(bytes.end(), block->bytes, block->bytes + got);
  }
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
