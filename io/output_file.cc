#include "io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr char kTempName[] = "/.quillbarrow-XXXXXX";
// Links followed before giving up on a chain, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;

// The signals that end the process by default and come from outside (a
// terminal, kill, a hang-up) or from a limit (CPU time, file size). Any of
// them arriving while the temporary file exists removes it first.
constexpr int kCleanupSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,
                                   SIGTERM, SIGXCPU, SIGXFSZ};
constexpr size_t kCleanupSignalCount =
    sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// What the signal handler needs, in storage it can read safely: the name of
// the temporary file while it exists, and each signal's disposition from
// before. They change only while the cleanup signals are blocked.
char tempPath[PATH_MAX];
volatile sig_atomic_t tempExists = 0;
struct sigaction previousAction[kCleanupSignalCount];
bool handlerInstalled[kCleanupSignalCount];

// Removes the temporary file, hands the signal back to its old disposition
// and raises it again: once this returns it is delivered as if never caught,
// so a default one ends the process with that signal (status 128 + signal
// in a shell). Calls only async-signal-safe functions.
void RemoveTempAndRaise(int signalNumber) {
  int savedErrno = errno;  // for the write it interrupted, should it go on
  if (tempExists) unlink(tempPath);
  tempExists = 0;
  for (size_t i = 0; i < kCleanupSignalCount; ++i) {
    if (kCleanupSignals[i] == signalNumber && handlerInstalled[i])
      sigaction(signalNumber, &previousAction[i], nullptr);
  }
  raise(signalNumber);
  errno = savedErrno;
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

// Holds the cleanup signals back for its lifetime, so that the temporary
// file and the handler's record of it always change together.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set = CleanupSignalSet();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// A signal that was ignored when the tool started (nohup, a background job)
// stays ignored.
void InstallCleanupHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTempAndRaise;
  action.sa_mask = CleanupSignalSet();
  for (size_t i = 0; i < kCleanupSignalCount; ++i) {
    handlerInstalled[i] = false;
    if (sigaction(kCleanupSignals[i], nullptr, &previousAction[i]) != 0 ||
        previousAction[i].sa_handler == SIG_IGN)
      continue;
    handlerInstalled[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (size_t i = 0; i < kCleanupSignalCount; ++i) {
    if (handlerInstalled[i]) sigaction(kCleanupSignals[i], &previousAction[i], nullptr);
    handlerInstalled[i] = false;
  }
}

// Creates the temporary file beside `target` and arms the signal handlers
// to remove it. Returns its descriptor, or -1.
int CreateTempFile(const std::string& directory) {
  if (directory.size() + sizeof kTempName > sizeof tempPath) return -1;
  CleanupSignalsBlocked blocked;
  std::memcpy(tempPath, directory.data(), directory.size());
  std::memcpy(tempPath + directory.size(), kTempName, sizeof kTempName);
  int fd = mkstemp(tempPath);
  if (fd < 0) return -1;
  tempExists = 1;
  InstallCleanupHandlers();
  return fd;
}

// Puts the temporary file in place of `target` when `ok`, removes it
// otherwise, and disarms the handlers. Returns whether it is in place.
bool FinishTempFile(const std::string& target, bool ok) {
  CleanupSignalsBlocked blocked;
  if (ok) ok = std::rename(tempPath, target.c_str()) == 0;
  if (!ok) unlink(tempPath);
  tempExists = 0;
  RestoreHandlers();
  return ok;
}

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

void FlushBlock(BlockedFile& out) {
  if (out.ok && out.used != 0 &&
      std::fwrite(out.block->bytes, 1, out.used, out.file) != out.used)
    out.ok = false;
  out.used = 0;
}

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

// Writes what is left and closes the file; with `sync`, puts every byte on
// the disk first: until fsync succeeds, a power cut after the rename could
// leave an empty or partial file in place of the old output. Returns whether
// every write, the flush and the close succeeded.
bool CloseBlocked(BlockedFile& out, bool sync) {
  if (out.file == nullptr) return false;
  FlushBlock(out);
  if (out.ok && std::fflush(out.file) != 0) out.ok = false;
  if (out.ok && sync && fsync(fileno(out.file)) != 0) out.ok = false;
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
  return CloseBlocked(out, false) ? 0 : FailWrite(path);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write to `path` lands in: the end of its chain of symbolic
// links, so that the links survive the rename. Like a shell redirection, a
// link whose target does not exist yet leads to the file to create. Fails
// only for a chain that does not end.
bool ResolveTarget(const char* path, std::string& target) {
  target = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    ssize_t size = readlink(target.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<size_t>(size) == sizeof link) return false;
    std::string next(link, static_cast<size_t>(size));
    target = next[0] == '/' ? next : DirectoryOf(target) + "/" + next;
  }
  return false;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// Puts the rename itself on the disk. A folder this user may write but not
// read cannot be opened to be flushed, and a file system that cannot flush
// a folder (EINVAL) has nothing to put there; neither is a failed write.
bool SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == EACCES;
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

}  // namespace

ReplaceStart StartReplacement(const char* path, Replacement& replacement) {
  std::string& target = replacement.target;
  if (!ResolveTarget(path, target)) return ReplaceStart::kCannotCreate;
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return ReplaceStart::kNotRegular;
  if (exists && access(target.c_str(), W_OK) != 0)
    return ReplaceStart::kCannotCreate;

  replacement.directory = DirectoryOf(target);
  int fd = CreateTempFile(replacement.directory);
  if (fd < 0) return ReplaceStart::kCannotCreate;
  bool ok =
      fchmod(fd, exists ? (st.st_mode & kPermissionBits) : NewFileMode()) == 0;
  if (exists)
    (void)!fchown(fd, st.st_uid, st.st_gid);  // succeeds only for root
  std::FILE* file = fdopen(fd, "wb");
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
  bool ok = CloseBlocked(replacement.out, true);
  if (!FinishTempFile(replacement.target, ok) ||
      !SyncDirectory(replacement.directory))
    return FailWrite(path);
  return 0;
}

void AbandonReplacement(Replacement& replacement) {
  CloseBlocked(replacement.out, false);
  FinishTempFile(replacement.target, false);
}

int ReplaceFile(const char* path, const ByteSpan* spans, size_t count) {
  Replacement replacement;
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
