#ifndef QUILLBARROW_IO_FOLDER_LOCK_H_
#define QUILLBARROW_IO_FOLDER_LOCK_H_

// One run at a time on the files of a folder: the runs of this tool that
// read or write an audio archive take an advisory lock (flock) on the
// folder itself, so that no lock file is ever made or left, from before
// their first read, through the recovery of a write that stopped, to their
// last rename; it is let go when the process ends, however it ends. A run
// that finds a lock held waits for it, a bounded time. Where a folder has
// no such lock (some network file systems) or cannot be opened to take one,
// the run goes on without it.
//
// On Windows (folder_lock_windows.cc) the lock is a mutex named by the
// folder's identity (its volume and file index) in the user's session,
// which the system likewise lets go when the process ends.

#include <cstddef>
#include <string>
#include <vector>

enum class FolderLock {
  kHeld,         // taken, now or before by this process
  kBusy,         // another process held it all the time this one waited
  kUnavailable,  // the folder has no such lock, or cannot be opened for it
};

/// The seconds a run waits for a lock that another process holds.
constexpr unsigned kFolderLockWaitSeconds = 10;

/// Takes the locks of `folders` ("" is the current one) for the rest of the
/// process, each folder once however many paths reach it, in the order of
/// their identities on the disk, whatever the order given. Waits up to
/// kFolderLockWaitSeconds for each (QUILLBARROW_TEST_LOCK_WAIT_MS in the
/// environment sets another wait, for the tests). kBusy, with `busy` the
/// index of the folder whose lock stayed held, or kHeld.
FolderLock LockFolders(const std::vector<std::string>& folders, size_t& busy);

#endif  // QUILLBARROW_IO_FOLDER_LOCK_H_
