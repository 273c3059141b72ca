#include "io/folder_lock.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "io/wide_path.h"

namespace {

constexpr char kTestWaitSwitch[] = "QUILLBARROW_TEST_LOCK_WAIT_MS";
constexpr DWORD kMillisecondsPerSecond = 1000;
// The namespace of the user's logon session: the runs a user starts at
// once, from any number of consoles, meet there.
constexpr wchar_t kLockNamePrefix[] = L"Local\\quillbarrow-folder-";

// A folder by its identity on the disk, whatever path reached it.
struct FolderId {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator<(const FolderId& o) const {
    return std::tie(volume, indexHigh, indexLow) <
           std::tie(o.volume, o.indexHigh, o.indexLow);
  }
  bool operator==(const FolderId& o) const {
    return volume == o.volume && indexHigh == o.indexHigh &&
           indexLow == o.indexLow;
  }
};

// The folders whose locks this process holds. A lock is a mutex named by
// the folder's identity: its handle stays open and the mutex owned until
// the process ends, however it ends, when the system lets it go.
std::vector<FolderId> held;

struct NamedFolder {
  FolderId id;
  size_t index;  // in the list given
};

DWORD WaitMilliseconds() {
  const char* wait = std::getenv(kTestWaitSwitch);
  if (wait != nullptr) return static_cast<DWORD>(std::atol(wait));
  return kFolderLockWaitSeconds * kMillisecondsPerSecond;
}

// The identity of folder `path`; false when it cannot be opened, and so
// nothing of it read.
bool IdentifyFolder(const std::string& path, FolderId& id) {
  HANDLE folder = CreateFileW(
      SystemPath(path.empty() ? "." : path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(folder, &info) != 0;
  CloseHandle(folder);
  if (known)
    id = FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow};
  return known;
}

std::wstring LockName(const FolderId& id) {
  return kLockNamePrefix + std::to_wstring(id.volume) + L"-" +
         std::to_wstring(id.indexHigh) + L"-" + std::to_wstring(id.indexLow);
}

// Takes the lock of folder `id`, waiting as long as allowed.
FolderLock TakeLock(const FolderId& id) {
  HANDLE lock = CreateMutexW(nullptr, FALSE, LockName(id).c_str());
  if (lock == nullptr) return FolderLock::kUnavailable;
  switch (WaitForSingleObject(lock, WaitMilliseconds())) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without letting it go
      return FolderLock::kHeld;
    case WAIT_TIMEOUT:
      CloseHandle(lock);
      return FolderLock::kBusy;
    default:
      CloseHandle(lock);
      return FolderLock::kUnavailable;
  }
}

// The folders not yet locked, in the order of their identities.
std::vector<NamedFolder> IdentifyFolders(
    const std::vector<std::string>& folders) {
  std::vector<NamedFolder> found;
  for (size_t i = 0; i < folders.size(); ++i) {
    FolderId id{0, 0, 0};
    if (!IdentifyFolder(folders[i], id)) continue;
    bool again = std::find(held.begin(), held.end(), id) != held.end() ||
                 std::any_of(found.begin(), found.end(),
                             [&](const NamedFolder& f) { return f.id == id; });
    if (!again) found.push_back(NamedFolder{id, i});
  }
  std::sort(found.begin(), found.end(),
            [](const NamedFolder& a, const NamedFolder& b) { return a.id < b.id; });
  return found;
}

}  // namespace

FolderLock LockFolders(const std::vector<std::string>& folders, size_t& busy) {
  FolderLock result = FolderLock::kHeld;
  for (const NamedFolder& folder : IdentifyFolders(folders)) {
    FolderLock got =
        result == FolderLock::kBusy ? FolderLock::kBusy : TakeLock(folder.id);
    if (got == FolderLock::kHeld) {
      held.push_back(folder.id);
      continue;
    }
    if (got == FolderLock::kBusy && result != FolderLock::kBusy) {
      result = FolderLock::kBusy;
      busy = folder.index;
    }
  }
  return result;
}
