/*
 * Turns paths between UTF-8 and the system's UTF-16, and Windows error codes into errno values.
 * SystemPath widens a path and hands it back as it is when short or already prefixed; otherwise
 * FullPath resolves it before the long prefix goes in front. Nothing is kept between calls, but
 * LastErrno must follow the failing call directly, before another system call replaces the
 * thread's last error.
 */
#include "io/wide_path.h"

#include <windows.h>

#include <cerrno>

#include "io/file_failure.h"

namespace {

// Past this many characters a path needs the "\\?\" form (MAX_PATH, less
// room for the temporary file's name beside it).
constexpr size_t kPlainPathLimit = MAX_PATH - 20;
constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

struct ErrorMeaning {
  DWORD error;
  int meaning;
};

// What errno says for each Windows error a file call may give.
constexpr ErrorMeaning kErrorMeanings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},       {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},        {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_NAME, EINVAL},        {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_ACCESS_DENIED, EACCES},       {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_CANNOT_MAKE, EACCES},         {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},      {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},         {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},              {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_SHARING_VIOLATION, kErrorFileInUse},
    {ERROR_LOCK_VIOLATION, kErrorFileInUse},
    {ERROR_USER_MAPPED_FILE, kErrorFileInUse},
};

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The absolute form of `path`, as the system resolves it ("." and ".."
// taken out, forward slashes turned), or `path` itself when it cannot.
std::wstring FullPath(const std::wstring& path) {
  // Without a buffer the call gives the size with the terminating NUL, and with one the length
  // without it: 5, then 4, for "C:\a". The resize below drops that NUL.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  // A result that does not fit means the answer grew between the two calls, as when the current
  // directory changed.
  if (size == 0 || size >= full.size()) return path;
  full.resize(size);
  return full;
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The length is passed, so the size counts no terminating NUL. With flags 0, malformed UTF-8 is
  // replaced rather than refused.
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                 static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], size);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                 static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      &utf8[0], size, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPath(const std::string& utf8) {
  std::wstring wide = Widen(utf8);
  // MAX_PATH is 260, so 239 characters still go plain and 240 do not.
  if (wide.size() < kPlainPathLimit) return wide;
  // Already in a form the system takes as it stands: "\\?\", "\\.\".
  if (wide.size() >= 4 && IsSeparator(wide[0]) && IsSeparator(wide[1]) &&
      (wide[2] == L'?' || wide[2] == L'.') && IsSeparator(wide[3]))
    return wide;
  // Resolved first because after the prefix the system no longer works out "." or "..", a relative
  // path or forward slashes.
  std::wstring full = FullPath(wide);
  // The share's own two backslashes give way to the prefix: "\\server\share\a" becomes
  // "\\?\UNC\server\share\a".
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\')
    return kLongUncPrefix + full.substr(2);  // \\server\share\...
  return kLongPrefix + full;
}

int ErrnoOfWindowsError(unsigned long error) {
  for (const ErrorMeaning& m : kErrorMeanings)
    if (m.error == error) return m.meaning;
  return EIO;
}

int LastErrno() { return ErrnoOfWindowsError(GetLastError()); }
