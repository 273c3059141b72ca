#include "io/folder_lock.h"

FolderLock LockFolders(const std::vector<std::string>&, size_t&) {
  return FolderLock::kUnavailable;
}
