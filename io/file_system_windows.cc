/*
 * Answers path and folder questions through the wide Win32 calls, with SystemPath converting paths
 * on the way in and Narrow converting listed names on the way out. A failed open or removal is
 * reported as an errno value, while a failed lookup or listing gives false or an empty list.
 * OpenForReading turns a handle into a descriptor and then a FILE, and on failure releases
 * whichever it had reached.
 */
#include "io/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "io/wide_path.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(SystemPath(path).c_str());
}

}  // namespace

size_t NameStart(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  size_t start = separator == std::string::npos ? 0 : separator + 1;
  // "C:song.imf": the song in drive C's current folder.
  if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
  return start;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder.empty() ? std::string(".") : folder;
  char last = pattern.back();
  // "songs" becomes "songs\*", but "C:" becomes "C:*", which lists the drive's current folder; a
  // backslash there would list its root instead.
  if (last != '/' && last != '\\' && last != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(SystemPath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool Exists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(std::FILE* file, const struct stat& st) {
  // The handle is only borrowed from file, which still owns it, so it must not be closed here.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info;
  return S_ISREG(st.st_mode) && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FollowLinks(const std::string& path, std::string& end, int&) {
  end = path;
  return true;
}

int RemoveFile(const std::string& path) {
  if (DeleteFileW(SystemPath(path).c_str())) return 0;
  errno = LastErrno();
  return -1;
}

// Opened sharing everything, so that the tool never stands in the way of
// the program that made the file (a tracker, the game) while it reads. A
// folder opens, as on other systems, and fails at the first read.
std::FILE* OpenForReading(const char* path, int& error) {
  std::wstring wide = SystemPath(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW refuses a folder with ERROR_ACCESS_DENIED unless FILE_FLAG_BACKUP_SEMANTICS is
  // given, so only that case is tried again.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
      IsFolder(path))
    handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           _O_RDONLY | _O_BINARY);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "rb");
  if (file == nullptr) {
    // Kept before the cleanup below, which may change errno.
    error = errno != 0 ? errno : EIO;
    // Once _open_osfhandle succeeds the descriptor owns the handle and _close releases both, so
    // CloseHandle is for the case where no descriptor was made.
    if (fd < 0) CloseHandle(handle); else _close(fd);
    return nullptr;
  }
  error = 0;
  return file;
}
