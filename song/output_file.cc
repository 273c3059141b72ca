/*
 * Writes output through a block buffer into a temporary file, which is renamed over the target
 * once it has been written and closed. StartReplacement comes first, then any number of appends,
 * then either FinishReplacement or AbandonReplacement; ReplaceFile runs that sequence for content
 * already in memory. Write errors are not returned where they happen: they clear the `ok` flag of
 * the BlockedFile, later writes become no-ops, and the result comes out when the file is closed.
 */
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
// Covers the set-user-ID, set-group-ID and sticky bits as well as the nine read, write and execute
// bits.
constexpr mode_t kPermissionBits = 07777;

int FailCreate(const char* path) {
  std::printf("ERROR: could not create %s\n", path);
  return -1;
}

int FailWrite(const char* path) {
  std::printf("ERROR: could not write %s\n", path);
  return -1;
}

// Without memory for the block the file fails like any other write, and a
// temporary file is removed.
void OpenBlocked(BlockedFile& out, std::FILE* file) {
  out.file = file;
  out.used = 0;
  out.block.reset(new (std::nothrow) FileBlock);
  out.ok = file != nullptr && out.block != nullptr;
}

// A short write clears `ok` for good. `used` goes back to 0 even then, so the block never counts
// as full between calls.
void FlushBlock(BlockedFile& out) {
  if (out.ok && out.used != 0 &&
      std::fwrite(out.block->bytes, 1, out.used, out.file) != out.used)
    out.ok = false;
  out.used = 0;
}

// Testing `ok` first also keeps the copy away from a block that could not be allocated. A full
// block is flushed at once, so there is room for at least one byte on every pass.
void PutBytes(BlockedFile& out, const uint8_t* data, size_t size) {
  while (out.ok && size != 0) {
    size_t part = std::min(size, kFileBlockSize - out.used);
    std::memcpy(out.block->bytes + out.used, data, part);
    out.used += part;
    data += part;
    size -= part;
    if (out.used == kFileBlockSize) FlushBlock(out);
  }
}

// Writes what is left and closes the file. Returns whether every write and
// the close succeeded.
bool CloseBlocked(BlockedFile& out) {
  if (out.file == nullptr) return false;
  FlushBlock(out);
  if (out.ok && std::fflush(out.file) != 0) out.ok = false;
  // Closed even after an earlier failure, so the descriptor is released; a failing close counts as
  // a failed write.
  if (std::fclose(out.file) != 0) out.ok = false;
  out.file = nullptr;
  out.block.reset();
  return out.ok;
}

void PutSpans(BlockedFile& out, const ByteSpan* spans, size_t count) {
  for (size_t i = 0; i < count; ++i) PutBytes(out, spans[i].data, spans[i].size);
}

// For outputs that cannot be replaced by a rename: devices and pipes.
int WriteDirectly(const char* path, const ByteSpan* spans, size_t count) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return FailCreate(path);
  BlockedFile out;
  OpenBlocked(out, file);
  PutSpans(out, spans, count);
  return CloseBlocked(out) ? 0 : FailWrite(path);
}

// The file a write to `path` lands in: a symbolic link's final target, so the
// link itself survives the rename.
std::string ResolveTarget(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // Given a null buffer, realpath allocates the result, which has to be freed here.
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

// "out/a.imf" gives "out", "/a.imf" gives "/", and a bare "a.imf" gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  // The umask can be read only by setting it, so it is put back at once. A umask of 022 gives a
  // new file 0644.
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

}  // namespace

ReplaceStart StartReplacement(const char* path, Replacement& replacement) {
  replacement.target = ResolveTarget(path);
  const std::string& target = replacement.target;
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return ReplaceStart::kNotRegular;
  // A rename needs write permission on the directory, not on the file it replaces, so without this
  // test a read-only output would be replaced.
  if (exists && access(target.c_str(), W_OK) != 0)
    return ReplaceStart::kCannotCreate;

  // The same directory keeps both names on one file system, which rename requires.
  replacement.temp = DirectoryOf(target) + "/.quillbarrow-XXXXXX";
  int fd = mkstemp(&replacement.temp[0]);
  if (fd < 0) return ReplaceStart::kCannotCreate;
  // mkstemp creates the file readable and writable by its owner alone, so the mode has to be set
  // explicitly.
  bool ok = fchmod(fd, exists ? (st.st_mode & kPermissionBits) : NewFileMode()) == 0;
  if (exists) (void)!fchown(fd, st.st_uid, st.st_gid);  // succeeds only for root
  std::FILE* file = fdopen(fd, "wb");
  // Without a stream nothing else owns the descriptor. The null `file` then leaves `ok` false, and
  // FinishReplacement removes the temporary file.
  if (file == nullptr) close(fd);
  // A failure from here on is kept, and reported when the file is finished.
  OpenBlocked(replacement.out, file);
  replacement.out.ok = replacement.out.ok && ok;
  return ReplaceStart::kStarted;
}

void AppendToReplacement(Replacement& replacement, const uint8_t* data,
                         size_t size) {
  PutBytes(replacement.out, data, size);
}

int FinishReplacement(Replacement& replacement, const char* path) {
  bool ok = CloseBlocked(replacement.out);
  // The rename comes after the close, so buffered bytes are written out and their errors known
  // before the old file is replaced.
  if (ok)
    ok = std::rename(replacement.temp.c_str(), replacement.target.c_str()) == 0;
  if (!ok) {
    unlink(replacement.temp.c_str());
    return FailWrite(path);
  }
  return 0;
}

void AbandonReplacement(Replacement& replacement) {
  // The result does not matter, since the temporary file is removed either way and the target has
  // not been touched.
  CloseBlocked(replacement.out);
  unlink(replacement.temp.c_str());
}

int ReplaceFile(const char* path, const ByteSpan* spans, size_t count) {
  Replacement replacement;
  // The two early returns happen before a temporary file exists, so they have nothing to remove.
  switch (StartReplacement(path, replacement)) {
    case ReplaceStart::kNotRegular:
      return WriteDirectly(path, spans, count);
    case ReplaceStart::kCannotCreate:
      return FailCreate(path);
    case ReplaceStart::kStarted:
      break;
  }
  PutSpans(replacement.out, spans, count);
  return FinishReplacement(replacement, path);
}
