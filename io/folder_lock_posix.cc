#include "io/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <tuple>

namespace {

constexpr char kTestWaitSwitch[] = "QUILLBARROW_TEST_LOCK_WAIT_MS";
constexpr long kPollMilliseconds = 20;
constexpr long kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;

// A folder by its identity on the disk, whatever path reached it.
struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator<(const FolderId& o) const {
    return std::tie(device, inode) < std::tie(o.device, o.inode);
  }
  bool operator==(const FolderId& o) const {
    return device == o.device && inode == o.inode;
  }
};

// The folders whose locks this process holds; their descriptors stay open,
// and so the locks held, until the process ends.
std::vector<FolderId> held;

struct OpenFolder {
  FolderId id;
  int fd;
  size_t index;  // in the list given
};

long WaitMilliseconds() {
  const char* wait = std::getenv(kTestWaitSwitch);
  if (wait != nullptr) return std::atol(wait);
  return kFolderLockWaitSeconds * kMillisecondsPerSecond;
}

void Pause(long milliseconds) {
  timespec pause{0, milliseconds * kNanosecondsPerMillisecond};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Takes the lock on the open folder `fd`, waiting as long as allowed.
FolderLock TakeLock(int fd) {
  for (long waited = 0;; waited += kPollMilliseconds) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::kHeld;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FolderLock::kUnavailable;
    if (waited >= WaitMilliseconds()) return FolderLock::kBusy;
    Pause(kPollMilliseconds);
  }
}

// The folders not yet locked, opened, in the order of their identities.
std::vector<OpenFolder> OpenFolders(const std::vector<std::string>& folders) {
  std::vector<OpenFolder> open;
  for (size_t i = 0; i < folders.size(); ++i) {
    const char* path = folders[i].empty() ? "." : folders[i].c_str();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) continue;  // no lock to take: nothing of it can be read
    FolderId id{0, 0};
    bool known = fstat(fd, &st) == 0;
    if (known) id = FolderId{st.st_dev, st.st_ino};
    bool again = !known ||
                 std::find(held.begin(), held.end(), id) != held.end() ||
                 std::any_of(open.begin(), open.end(),
                             [&](const OpenFolder& f) { return f.id == id; });
    if (again) {
      close(fd);
      continue;
    }
    open.push_back(OpenFolder{id, fd, i});
  }
  std::sort(open.begin(), open.end(),
            [](const OpenFolder& a, const OpenFolder& b) { return a.id < b.id; });
  return open;
}

}  // namespace

FolderLock LockFolders(const std::vector<std::string>& folders, size_t& busy) {
  FolderLock result = FolderLock::kHeld;
  for (const OpenFolder& folder : OpenFolders(folders)) {
    FolderLock got =
        result == FolderLock::kBusy ? FolderLock::kBusy : TakeLock(folder.fd);
    if (got == FolderLock::kHeld) {
      held.push_back(folder.id);
      continue;
    }
    close(folder.fd);
    if (got == FolderLock::kBusy && result != FolderLock::kBusy) {
      result = FolderLock::kBusy;
      busy = folder.index;
    }
  }
  return result;
}
