#ifndef QUILLBARROW_IO_OUTPUT_FILE_H_
#define QUILLBARROW_IO_OUTPUT_FILE_H_

// Replacing an output file without ever losing the one already there.
//
// A regular file (or the file at the end of a chain of symbolic links, which
// is created when the last link dangles) is written to a temporary file in
// the same folder, flushed to the disk, and renamed over it only once every
// byte is written and the file is closed; the folder is flushed after the
// rename. On Linux the temporary file has no name while it is written
// (O_TMPFILE), so that no stop, SIGKILL included, leaves it behind: once
// complete it is linked in as the output where there is none, else by a
// temporary name that the rename replaces the output with at once. A file
// system without such files (see the manual) gets a named temporary file
// from the start. The folder is opened once, at the start, and everything after goes
// through its descriptor: the temporary name need not fit in PATH_MAX beside
// a long folder path, and a folder renamed during the run still gets its
// rename or its cleanup. On any failure the temporary file is removed and
// the old output is untouched; a signal whose default action ends the
// process, arriving while a temporary file exists, removes it first and then
// ends the process as it would have (SIGKILL cannot be caught, and leaves
// a named temporary file). A replaced file keeps its owner where the caller may give it one
// (root), and its permission bits, set-user-ID and set-group-ID included; a
// new one gets 0666 less the umask. An output that is not a regular file
// (a device, a pipe, a terminal, however the path reaches it:
// /dev/stdout, /dev/fd/N) is written directly.
//
// On Windows (output_file_windows.cc) the same holds in Windows' terms: the
// temporary file is flushed with FlushFileBuffers and put in place by
// MoveFileExW, replacing the output and writing through to the disk; the
// output's attributes are kept; Ctrl-C, Ctrl-Break and a closed console
// window remove the temporary file first; a file that another program holds
// open without sharing its deletion cannot be replaced, and says so before
// anything is written; a device (NUL, CON) or a pipe is written directly.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/file_block.h"
#include "io/file_failure.h"

struct ByteSpan {
  const uint8_t* data;
  size_t size;
};

/// Writes the spans, in order, as the whole content of `path`. Returns 0, or
/// -1 with what failed (kCreate or kWrite) and why in `error`, when given.
int ReplaceFile(const char* path, const ByteSpan* spans, size_t count,
                FileError* error = nullptr);

/// Creates `path`, which must not exist, holding the spans: a file of the
/// tool's own, which takes its name only once it is written and flushed, and
/// never through a link (anything at `path`, a link that leads nowhere
/// included, fails it with EEXIST). Returns 0, or -1 with the file that
/// could not be created or written in `*error`, when given.
int CreateNewFile(const char* path, const ByteSpan* spans, size_t count,
                  FileError* error = nullptr);

/// An open file written a block at a time through a FileBlock.
struct BlockedFile {
#ifdef _WIN32
  void* handle = nullptr;  // the file's HANDLE, when open
#else
  int fd = -1;
#endif
  bool ok = true;  // every write so far succeeded
  FileFailure failure;  // why not, when not
  std::unique_ptr<FileBlock> block;
  size_t used = 0;
};

/// The same replacement as ReplaceFile's, written a piece at a time: for a
/// result made while its input is still being read.
struct Replacement {
#ifdef _WIN32
  std::wstring target;    // the file replaced, as the system names it
  std::wstring temp;      // the temporary file, in the same folder
  std::string targetShown;  // the file replaced, as the user would write it
  std::string tempShown;    // the same for the temporary file
  unsigned long attributes = 0;  // the replaced file's, given to the new one
  int slot = -1;          // where the console handler knows the temporary file
  bool newOnly = false;   // the output must not exist: never replaced
#else
  int folder = -1;        // the folder of the file replaced
  bool folderSyncs = false;  // opened for reading, so it can be flushed
  std::string target;     // the file replaced, the end of a chain of links
  std::string name;       // its name in the folder
  std::string tempName;   // the temporary file, in the same folder
  int slot = -1;          // where the signal handlers know the temporary file
  bool unnamed = false;   // an unnamed file (O_TMPFILE) until it is complete
  bool linkedInPlace = false;  // that file given the output's name itself
  bool newOnly = false;   // the output must not exist: never replaced
  mode_t mode = 0;        // given to the file once it is written
  bool keepsOwner = false;  // it replaces a file, whose owner it gets
  uid_t owner = 0;
  gid_t group = 0;
#endif
  BlockedFile out;  // out.failure: why the replacement failed, when it did
};

/// Replacements under way at once, at most: as many temporary files as the
/// signal handlers can remove.
constexpr size_t kMaxReplacements = 2;

enum class ReplaceStart {
  kStarted,
  kNotRegular,    // the output is a device or a pipe, written directly
  kCannotCreate,  // no temporary file can be made beside the output
};

/// Creates the temporary file that is to replace `path`; anything but
/// kStarted leaves nothing behind. With kCannotCreate, why is in
/// replacement.out.failure.
ReplaceStart StartReplacement(const char* path, Replacement& replacement);

/// Appends `size` bytes to the temporary file. A failure is kept and
/// reported by FinishReplacement.
void AppendToReplacement(Replacement& replacement, const uint8_t* data,
                         size_t size);

/// Writes the last bytes, flushes the temporary file to the disk, closes it
/// and renames it over the output, then flushes the folder. Returns 0, or
/// -1 after removing it, with why (kWrite) in `error`, when given.
int FinishReplacement(Replacement& replacement, const char* path,
                      FileError* error = nullptr);

/// Removes the temporary file; the output is left as it was.
void AbandonReplacement(Replacement& replacement);

#ifndef _WIN32
/// The calls that put a replacement on the disk. Their order is what keeps
/// the old output safe (every write, then the file's fsync, then the rename,
/// then the folder's fsync), so tests put in their own to watch it.
struct ReplacementCalls {
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*renameat)(int fromFolder, const char* fromName, int toFolder,
                  const char* toName);
};

/// Makes every replacement use `calls`, and returns the calls used so far.
ReplacementCalls SetReplacementCalls(const ReplacementCalls& calls);
#endif

#endif  // QUILLBARROW_IO_OUTPUT_FILE_H_
