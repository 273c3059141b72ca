#include "song/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

int FailCreate(const char* path) {
  std::printf("ERROR: could not create %s\n", path);
  return -1;
}

int FailWrite(const char* path) {
  std::printf("ERROR: could not write %s\n", path);
  return -1;
}

// Large spans are written through an aligned block, as songs are read. The
// kernel copies a write into the file's pages several times more slowly when
// source and destination do not share their place within a cache line, and
// a song's array lies 16 bytes past one; copying a block's worth first, into
// memory that stays in the cache, costs much less.
constexpr size_t kCacheLine = 64;
constexpr size_t kWriteBlock = size_t{1} << 20;

struct alignas(kCacheLine) WriteBlock {
  uint8_t bytes[kWriteBlock];
};

bool WriteSpan(std::FILE* file, const ByteSpan& span, WriteBlock& block) {
  for (size_t done = 0; done < span.size; done += kWriteBlock) {
    size_t size = std::min(kWriteBlock, span.size - done);
    std::memcpy(block.bytes, span.data + done, size);
    if (std::fwrite(block.bytes, 1, size, file) != size) return false;
  }
  return true;
}

bool WriteSpans(std::FILE* file, const ByteSpan* spans, size_t count) {
  // Without memory for the block the write fails like any other, and the
  // temporary file is removed.
  std::unique_ptr<WriteBlock> block(new (std::nothrow) WriteBlock);
  if (block == nullptr) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!WriteSpan(file, spans[i], *block)) return false;
  }
  return std::fflush(file) == 0;
}

// For outputs that cannot be replaced by a rename: devices and pipes.
int WriteDirectly(const char* path, const ByteSpan* spans, size_t count) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return FailCreate(path);
  bool ok = WriteSpans(file, spans, count);
  if (std::fclose(file) != 0) ok = false;
  return ok ? 0 : FailWrite(path);
}

// The file a write to `path` lands in: a symbolic link's final target, so the
// link itself survives the rename.
std::string ResolveTarget(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

}  // namespace

int ReplaceFile(const char* path, const ByteSpan* spans, size_t count) {
  std::string target = ResolveTarget(path);
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return WriteDirectly(path, spans, count);
  if (exists && access(target.c_str(), W_OK) != 0) return FailCreate(path);

  std::string temp = DirectoryOf(target) + "/.quillbarrow-XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return FailCreate(path);
  bool ok = fchmod(fd, exists ? (st.st_mode & kPermissionBits) : NewFileMode()) == 0;
  if (exists) (void)!fchown(fd, st.st_uid, st.st_gid);  // succeeds only for root
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    ok = false;
  } else {
    ok = WriteSpans(file, spans, count) && ok;
    if (std::fclose(file) != 0) ok = false;
  }
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return FailWrite(path);
  }
  return 0;
}
