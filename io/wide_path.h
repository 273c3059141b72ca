#ifndef QUILLBARROW_IO_WIDE_PATH_H_
#define QUILLBARROW_IO_WIDE_PATH_H_

// Windows only: the tool keeps its paths in UTF-8, the system takes them in
// UTF-16. Every call on a file turns the path with SystemPath, so that any
// name works, both slashes, a drive letter, a UNC share and a path past the
// old 260-character limit included.

#include <string>

/// `utf8` in UTF-16.
std::wstring Widen(const std::string& utf8);

/// `wide` in UTF-8.
std::string Narrow(const std::wstring& wide);

/// The path the system is to be given for `utf8`: widened, and, when it is
/// too long for the plain form, made absolute with the "\\?\" prefix
/// (forward slashes turned, as that form takes only backslashes).
std::wstring SystemPath(const std::string& utf8);

/// The errno value that tells what the Windows error `error` means, or
/// kErrorFileInUse for a file another program holds; EIO for the rest.
int ErrnoOfWindowsError(unsigned long error);

/// The same for GetLastError() as it stands.
int LastErrno();

#endif  // QUILLBARROW_IO_WIDE_PATH_H_
