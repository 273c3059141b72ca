#ifndef QUILLBARROW_IO_FILE_SYSTEM_H_
#define QUILLBARROW_IO_FILE_SYSTEM_H_

// What only the operating system knows about paths and folders, asked in
// one way on every platform. Paths are UTF-8 everywhere: on Windows each call
// turns them into the system's UTF-16 and back, so that any file name works.

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

/// Where the file's own name starts in `path`: past its last folder
/// separator ('/'; on Windows also '\' and the colon of a drive, "C:song.imf"),
/// 0 when there is none.
size_t NameStart(const std::string& path);

/// The names in `folder` ("" for the current one), as the system lists
/// them; none when it cannot be listed.
std::vector<std::string> FolderNames(const std::string& folder);

/// Whether anything is at `path`: a file, a folder or a device.
bool Exists(const std::string& path);

/// Whether `path` is a folder.
bool IsFolder(const std::string& path);

/// Follows the chain of symbolic links from `path` to the path it ends at,
/// `end` (`path` itself when it is no link), each link's text taken from
/// the folder the link is in, as the system follows it; a dangling link
/// ends the chain at the name it gives. Returns false with `error` set
/// (ELOOP, or why a link cannot be read), `end` then the last path reached.
/// On Windows `end` is `path`.
bool FollowLinks(const std::string& path, std::string& end, int& error);

/// Removes the file at `path`. Returns 0, or -1 with errno set.
int RemoveFile(const std::string& path);

/// Whether the open `file`, of which fstat gave `st`, is a regular file:
/// not a folder, a device or a pipe (on Windows, fstat takes a folder for a
/// regular file).
bool IsRegularFile(std::FILE* file, const struct stat& st);

/// Opens the file at `path` to be read, in binary mode. Returns nullptr
/// with `error` set (an errno value, or kErrorFileInUse) when it cannot.
std::FILE* OpenForReading(const char* path, int& error);

#endif  // QUILLBARROW_IO_FILE_SYSTEM_H_
