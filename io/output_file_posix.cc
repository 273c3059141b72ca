#include "io/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "io/blocked_file.h"
#include "io/file_system.h"
#include "io/messages.h"

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kTempFileMode = 0600;  // until it gets the output's own
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;
constexpr char kTempPrefix[] = ".quillbarrow-";
constexpr size_t kTempRandomChars = 6;
constexpr size_t kTempNameSize = sizeof kTempPrefix + kTempRandomChars;
constexpr char kTempNameChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names tried before giving up on a folder full of files named like ours.
constexpr int kTempNameTries = 100;
// Set in the environment, it makes every new file a named temporary one,
// as on a file system without unnamed files: for the tests of that way.
constexpr char kNamedTempSwitch[] = "QUILLBARROW_TEST_NAMED_TEMPORARY";
// Where Linux lists the files a process has open, as links to each;
// AT_EMPTY_PATH does the same without /proc, but before Linux 6.10 only for root.
constexpr char kOpenFiles[] = "/proc/self/fd/";

ssize_t SystemWrite(int fd, const void* data, size_t size) {
  return write(fd, data, size);
}
int SystemFsync(int fd) { return fsync(fd); }
int SystemRenameat(int fromFolder, const char* fromName, int toFolder,
                   const char* toName) {
  return renameat(fromFolder, fromName, toFolder, toName);
}

ReplacementCalls calls = {SystemWrite, SystemFsync, SystemRenameat};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file named `name` in the folder of `path`, as the user would write it.
std::string Beside(const std::string& path, const std::string& name) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The signals whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught; the real-time signals are added to them
// where they are used. Any of them arriving while a temporary file exists
// removes it first.
constexpr int kCleanupSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

template <typename Visit>
void ForEachCleanupSignal(Visit visit) {
  for (int s : kCleanupSignals) visit(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);
}

// What the signal handler needs, in storage it can read safely: each
// temporary file that exists, and each signal's disposition from before.
// They change only while the cleanup signals are blocked.
struct TempSlot {
  bool taken = false;
  int folder = -1;
  char name[kTempNameSize];
  volatile sig_atomic_t exists = 0;
};
TempSlot tempSlots[kMaxReplacements];
size_t slotsTaken = 0;
struct sigaction previousAction[NSIG];
bool handlerInstalled[NSIG];

// Removes the temporary files, hands the signal back to its old disposition
// and raises it again: once this returns it is delivered as if never caught,
// so a default one ends the process with that signal (status 128 + signal
// in a shell). Calls only async-signal-safe functions.
void RemoveTempsAndRaise(int signalNumber) {
  int savedErrno = errno;  // for the write it interrupted, should it go on
  for (TempSlot& slot : tempSlots) {
    if (slot.exists) unlinkat(slot.folder, slot.name, 0);
    slot.exists = 0;
  }
  if (signalNumber > 0 && signalNumber < NSIG && handlerInstalled[signalNumber])
    sigaction(signalNumber, &previousAction[signalNumber], nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachCleanupSignal([&set](int s) { sigaddset(&set, s); });
  return set;
}

// Holds the cleanup signals back for its lifetime, so that a temporary file
// and the handler's record of it always change together.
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

// A signal that was ignored when the tool started (nohup, a background job,
// SIGPIPE, which the tool ignores itself) stays ignored.
void InstallCleanupHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTempsAndRaise;
  action.sa_mask = CleanupSignalSet();
  ForEachCleanupSignal([&action](int s) {
    handlerInstalled[s] = false;
    if (sigaction(s, nullptr, &previousAction[s]) != 0 ||
        previousAction[s].sa_handler == SIG_IGN)
      return;
    handlerInstalled[s] = sigaction(s, &action, nullptr) == 0;
  });
}

void RestoreHandlers() {
  ForEachCleanupSignal([](int s) {
    if (handlerInstalled[s]) sigaction(s, &previousAction[s], nullptr);
    handlerInstalled[s] = false;
  });
}

// A fresh name for the temporary file. The kernel's random bytes make a
// clash unlikely; O_EXCL makes one harmless.
void MakeTempName(char (&name)[kTempNameSize]) {
  static unsigned counter = 0;
  unsigned char noise[kTempRandomChars];
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof noise)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^
                     (static_cast<uint64_t>(getpid()) << 32) ^ ++counter;
    for (size_t i = 0; i < kTempRandomChars; ++i)
      noise[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  std::memcpy(name, kTempPrefix, sizeof kTempPrefix - 1);
  for (size_t i = 0; i < kTempRandomChars; ++i)
    name[sizeof kTempPrefix - 1 + i] =
        kTempNameChars[noise[i] % (sizeof kTempNameChars - 1)];
  name[kTempNameSize - 1] = '\0';
}

TempSlot* FreeSlot() {
  for (TempSlot& slot : tempSlots) {
    if (!slot.taken) return &slot;
  }
  return nullptr;
}

// Arms the signal handlers to remove the temporary file named in `slot`.
void ArmSlot(Replacement& replacement, TempSlot& slot) {
  slot.taken = true;
  slot.folder = replacement.folder;
  slot.exists = 1;
  replacement.slot = static_cast<int>(&slot - tempSlots);
  replacement.tempName = slot.name;
  if (slotsTaken++ == 0) InstallCleanupHandlers();
}

// A file without a name in the replacement's folder (Linux's O_TMPFILE),
// which no stop can leave behind; it gets a name once it is complete. -1
// where the file system has no such files, or the switch asks for none.
int CreateUnnamedFile(Replacement& replacement) {
#ifdef O_TMPFILE
  if (std::getenv(kNamedTempSwitch) != nullptr) return -1;
  int fd = openat(replacement.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                  kTempFileMode);
  if (fd < 0) return -1;
  // The name it takes should the output have to be renamed over, which a
  // failure names.
  char name[kTempNameSize];
  MakeTempName(name);
  replacement.tempName = name;
  replacement.unnamed = true;
  return fd;
#else
  (void)replacement;
  return -1;
#endif
}

// Creates the temporary file in the replacement's folder: an unnamed one
// where the file system has them, else a named one that the signal handlers
// are armed to remove. Never follows a link. Returns its descriptor, or -1.
int CreateTempFile(Replacement& replacement) {
  int fd = CreateUnnamedFile(replacement);
  if (fd >= 0) return fd;
  CleanupSignalsBlocked blocked;
  FileFailure& failure = replacement.out.failure;
  TempSlot* slot = FreeSlot();
  if (slot == nullptr) {
    NoteWhy(failure, kMsgNoTempSlot);
    return -1;
  }
  for (int tries = 0; fd < 0 && tries < kTempNameTries; ++tries) {
    MakeTempName(slot->name);
    fd = openat(replacement.folder, slot->name,
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kTempFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    NoteErrno(failure);
    NoteFile(failure, FailedFile::kTemporary,
             Beside(replacement.target, slot->name));
    return -1;
  }
  ArmSlot(replacement, *slot);
  return fd;
}

// Gives the unnamed file open at `fd` the name `name` in `folder`; fails
// with EEXIST where anything, a link included, has that name.
int LinkUnnamed(int fd, int folder, const char* name) {
  std::string self = kOpenFiles + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0)
    return 0;
  if (errno != ENOENT) return -1;  // ENOENT: no /proc
  return linkat(fd, "", folder, name, AT_EMPTY_PATH);
}

// Names the complete unnamed file: as the output itself where there is
// none yet (a new file, or one that must not be there), else by a temporary
// name, armed for the signal handlers, for the rename over the output.
bool NameUnnamedFile(Replacement& replacement) {
  CleanupSignalsBlocked blocked;
  int fd = replacement.out.fd;
  FileFailure& failure = replacement.out.failure;
  if (!replacement.keepsOwner || replacement.newOnly) {
    if (LinkUnnamed(fd, replacement.folder, replacement.name.c_str()) == 0) {
      replacement.linkedInPlace = true;
      return true;
    }
    if (errno != EEXIST || replacement.newOnly) {
      NoteErrno(failure);
      NoteFile(failure, FailedFile::kLinkTarget, replacement.target);
      return false;
    }
  }
  TempSlot* slot = FreeSlot();
  if (slot == nullptr) {
    NoteWhy(failure, kMsgNoTempSlot);
    return false;
  }
  std::memcpy(slot->name, replacement.tempName.c_str(), kTempNameSize);
  int linked = -1;
  for (int tries = 0; linked != 0 && tries < kTempNameTries; ++tries) {
    if (tries != 0) MakeTempName(slot->name);
    linked = LinkUnnamed(fd, replacement.folder, slot->name);
    if (linked != 0 && errno != EEXIST) break;
  }
  if (linked != 0) {
    NoteErrno(failure);
    NoteFile(failure, FailedFile::kTemporary,
             Beside(replacement.target, slot->name));
    return false;
  }
  ArmSlot(replacement, *slot);
  return true;
}

// Gives the named temporary file `temp` the output's name: by a rename over
// the output, or, for a file that must be new, by a link, which never
// replaces anything.
bool PutInPlace(Replacement& replacement, const char* temp) {
  const char* name = replacement.name.c_str();
  int folder = replacement.folder;
  int done = replacement.newOnly ? linkat(folder, temp, folder, name, 0)
                                 : calls.renameat(folder, temp, folder, name);
  if (done == 0) return true;
  // The rename fails on the name it gives: too long, another device.
  NoteErrno(replacement.out.failure);
  NoteFile(replacement.out.failure, FailedFile::kLinkTarget,
           replacement.target);
  return false;
}

// Puts the temporary file in place of the output when `ok`, removes it
// otherwise, and disarms the handlers once no temporary file is left.
// Returns whether it is in place.
bool FinishTempFile(Replacement& replacement, bool ok) {
  CleanupSignalsBlocked blocked;
  const char* name = replacement.name.c_str();
  if (replacement.linkedInPlace) {
    if (!ok) unlinkat(replacement.folder, name, 0);
    return ok;
  }
  if (replacement.slot < 0) return false;  // unnamed: gone with its close
  const char* temp = replacement.tempName.c_str();
  if (ok && !PutInPlace(replacement, temp)) ok = false;
  if (!ok || replacement.newOnly) unlinkat(replacement.folder, temp, 0);
  TempSlot& slot = tempSlots[replacement.slot];
  slot.exists = 0;
  slot.taken = false;
  replacement.slot = -1;
  if (--slotsTaken == 0) RestoreHandlers();
  return ok;
}

void OpenBlocked(BlockedFile& out, int fd) {
  out.fd = fd;
  StartBlocks(out);
}


// The file a write to `path` lands in: the end of its chain of symbolic
// links, so that the links survive the rename. Like a shell redirection, a
// link whose target does not exist yet leads to the file to create. Fails
// only for a chain that does not end, or a link that cannot be read.
bool ResolveTarget(const char* path, std::string& target,
                   FileFailure& failure) {
  int error = 0;
  if (FollowLinks(path, target, error)) return true;
  NoteError(failure, error);
  if (error != ELOOP) NoteFile(failure, FailedFile::kLinkTarget, target);
  return false;
}

// A folder this user may write but not read cannot be opened for reading;
// opened as a bare path it still holds files, but cannot be flushed.
bool OpenFolder(const std::string& directory, Replacement& replacement) {
  const char* folder = directory.c_str();
  replacement.folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  replacement.folderSyncs = replacement.folder >= 0;
  if (replacement.folder < 0 && errno == EACCES)
    replacement.folder = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (replacement.folder >= 0) return true;
  NoteErrno(replacement.out.failure);
  NoteFile(replacement.out.failure, FailedFile::kFolder, directory);
  return false;
}

void CloseFolder(Replacement& replacement) {
  if (replacement.folder >= 0) close(replacement.folder);
  replacement.folder = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// Gives the written temporary file the mode and owner it is to have. Both
// a change of owner (for root too) and a write by a caller without
// CAP_FSETID clear the set-user-ID and set-group-ID bits, so this comes
// after the last write, and the mode is set again after the owner; it is set
// before it as well, while the file is still the caller's own.
bool TakeOverMode(Replacement& replacement) {
  int fd = replacement.out.fd;
  if (fchmod(fd, replacement.mode) != 0) {
    NoteErrno(replacement.out.failure);
    return false;
  }
  if (!replacement.keepsOwner ||
      fchown(fd, replacement.owner, replacement.group) != 0)
    return true;  // only root may give a file away
  if ((replacement.mode & kSetIdBits) == 0 || fchmod(fd, replacement.mode) == 0)
    return true;
  NoteErrno(replacement.out.failure);
  return false;
}

// Puts the rename itself on the disk. A file system that cannot flush a
// folder (EINVAL) has nothing to put there; that is no failed write.
bool SyncFolder(Replacement& replacement) {
  if (!replacement.folderSyncs) return true;
  if (calls.fsync(replacement.folder) == 0 || errno == EINVAL) return true;
  NoteErrno(replacement.out.failure);
  NoteFile(replacement.out.failure, FailedFile::kFolder,
           DirectoryOf(replacement.target));
  return false;
}

// Where `path` leads, when it is a regular file, must be the file at the
// end of its chain of links; a link whose text names another place (the
// /proc/self/fd link of a file since removed) can only be written directly.
ReplaceStart FindReplaced(const char* path, Replacement& replacement,
                          struct stat& replaced, bool& exists) {
  struct stat reached;
  exists = stat(path, &reached) == 0;
  if (exists && !S_ISREG(reached.st_mode)) return ReplaceStart::kNotRegular;
  FileFailure& failure = replacement.out.failure;
  std::string& target = replacement.target;
  if (!ResolveTarget(path, target, failure)) return ReplaceStart::kCannotCreate;
  replacement.name = NameOf(target);
  if (replacement.name.empty()) {
    NoteError(failure, EISDIR);  // a path that ends in a slash names a folder
    return ReplaceStart::kCannotCreate;
  }
  if (!OpenFolder(DirectoryOf(target), replacement))
    return ReplaceStart::kCannotCreate;
  if (!exists) return ReplaceStart::kStarted;
  if (fstatat(replacement.folder, replacement.name.c_str(), &replaced,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(replaced, reached))
    return ReplaceStart::kNotRegular;
  if (faccessat(replacement.folder, replacement.name.c_str(), W_OK, 0) != 0) {
    NoteErrno(failure);
    NoteFile(failure, FailedFile::kLinkTarget, target);
    return ReplaceStart::kCannotCreate;
  }
  return ReplaceStart::kStarted;
}

}  // namespace

ReplacementCalls SetReplacementCalls(const ReplacementCalls& replacing) {
  ReplacementCalls old = calls;
  calls = replacing;
  return old;
}

ReplaceStart StartReplacement(const char* path, Replacement& replacement) {
  struct stat replaced;
  bool exists = false;
  ReplaceStart found = FindReplaced(path, replacement, replaced, exists);
  int fd = found == ReplaceStart::kStarted ? CreateTempFile(replacement) : -1;
  if (fd < 0) {
    CloseFolder(replacement);
    return found == ReplaceStart::kStarted ? ReplaceStart::kCannotCreate
                                           : found;
  }
  replacement.mode =
      exists ? (replaced.st_mode & kPermissionBits) : NewFileMode();
  replacement.keepsOwner = exists;
  replacement.owner = exists ? replaced.st_uid : 0;
  replacement.group = exists ? replaced.st_gid : 0;
  // A failure from here on is kept, and reported when the file is finished.
  OpenBlocked(replacement.out, fd);
  return ReplaceStart::kStarted;
}


// Every byte is written, and then put on the disk: until fsync succeeds, a
// power cut after the rename could leave an empty or partial file in place
// of the old output.
int FinishReplacement(Replacement& replacement, const char* path,
                      FileError* error) {
  BlockedFile& out = replacement.out;
  FlushBlock(out);
  if (out.ok && !TakeOverMode(replacement)) out.ok = false;
  if (out.ok && calls.fsync(out.fd) != 0) {
    NoteErrno(out.failure);
    out.ok = false;
  }
  if (out.ok && replacement.unnamed && !NameUnnamedFile(replacement))
    out.ok = false;
  bool ok = FinishTempFile(replacement, CloseBlocked(out));
  // Every failure up to the rename is the temporary file's.
  if (!ok)
    NoteFile(out.failure, FailedFile::kTemporary,
             Beside(replacement.target, replacement.tempName));
  ok = ok && SyncFolder(replacement);
  CloseFolder(replacement);
  return ok ? 0 : FailWith(error, FileAction::kWrite, path, out.failure);
}

void AbandonReplacement(Replacement& replacement) {
  CloseBlocked(replacement.out);
  FinishTempFile(replacement, false);
  CloseFolder(replacement);
}

int CreateNewFile(const char* path, const ByteSpan* spans, size_t count,
                  FileError* error) {
  Replacement replacement;
  replacement.newOnly = true;
  replacement.target = path;
  replacement.name = NameOf(path);
  int fd = OpenFolder(DirectoryOf(path), replacement)
               ? CreateTempFile(replacement)
               : -1;
  if (fd < 0) {
    CloseFolder(replacement);
    return FailWith(error, FileAction::kCreate, path, replacement.out.failure);
  }
  replacement.mode = NewFileMode();
  OpenBlocked(replacement.out, fd);
  PutSpans(replacement.out, spans, count);
  return FinishReplacement(replacement, path, error);
}


bool HoldsFile(const BlockedFile& out) { return out.fd >= 0; }

bool WriteToFile(BlockedFile& out, const uint8_t* data, size_t size) {
  while (size != 0) {
    ssize_t written = calls.write(out.fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) NoteErrno(out.failure);
    if (written == 0) NoteWhy(out.failure, kMsgWroteNothing);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CloseFile(BlockedFile& out) {
  bool closed = close(out.fd) == 0;
  if (!closed) NoteErrno(out.failure);
  out.fd = -1;
  return closed;
}

bool OpenInPlace(const char* path, BlockedFile& out) {
  int fd = open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    NoteErrno(out.failure);
    return false;
  }
  OpenBlocked(out, fd);
  return true;
}
