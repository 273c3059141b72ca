#ifndef QUILLBARROW_IO_FILE_FAILURE_H_
#define QUILLBARROW_IO_FILE_FAILURE_H_

// Why a file could not be opened, created, read or written. The "ERROR: "
// line of such a failure names the file as the user gave it, in fixed words;
// the line after it, on standard error, gives the system's reason and, when
// the call that failed was on another file (the temporary file beside the
// output, the folder it is made in, the file a link leads to), that file.
// The reason is kept from the failing call itself, before any cleanup can
// change errno, and travels up with the failure, in a FileError, to the
// driver, which prints both lines (cli/report.h).

#include <string>

/// What the file that failed is to the one the "ERROR: " line names: one
/// value for each row of io/failed_files.def, which also holds the line
/// that says why.
enum class FailedFile {
#define FAILED_FILE(name, ...) name,
#include "io/failed_files.def"
#undef FAILED_FILE
};

struct FileFailure {
  int error = 0;               // errno of the failing call
  const char* why = nullptr;   // the reason, for a failure that sets no errno
  FailedFile role = FailedFile::kNamed;
  std::string file;            // the file that failed, unless kNamed
  bool failed() const { return error != 0 || why != nullptr; }
};

// The reasons of failures that set no errno are kMsgWroteNothing,
// kMsgNotRegularFile, kMsgNoTempSlot and kMsgFileInUse of io/messages.def.

/// The error of a file that another program holds open and will not share
/// (Windows' sharing and lock violations), for which errno has no value:
/// NoteError keeps it as kMsgFileInUse.
constexpr int kErrorFileInUse = -1;

/// Keeps `error`, an errno value, as the reason of `failure` unless it
/// already has one: the first failure is the one that matters, not the
/// cleanup after it.
void NoteError(FileFailure& failure, int error);
/// The same with errno as it stands.
void NoteErrno(FileFailure& failure);
/// The same with a reason of its own.
void NoteWhy(FileFailure& failure, const char* why);
/// The failure of a call on the file named that set errno to `error` (0, a
/// failure whose call set none: EIO).
inline FileFailure FailureOf(int error) {
  FileFailure failure;
  NoteError(failure, error);
  return failure;
}
/// Says which file failed, unless `failure` already says it.
void NoteFile(FileFailure& failure, FailedFile role, const std::string& file);

/// What was done to a file that failed: one value for each row of
/// io/file_actions.def, which also holds its fixed "ERROR: " line.
enum class FileAction {
  kNone,
#define FILE_ACTION(name, ...) name,
#include "io/file_actions.def"
#undef FILE_ACTION
};

/// A file that could not be opened, read, created or written, as its
/// "ERROR: " line names it, and why: what a file operation hands up for the
/// driver to report. kNone: nothing failed.
struct FileError {
  FileAction action = FileAction::kNone;
  std::string path;     // as the user named it
  FileFailure failure;  // why
  bool failed() const { return action != FileAction::kNone; }
};

/// Keeps in `error`, when given, that `action` failed on `path` because of
/// `failure`. Returns -1, the failure of a file operation.
int FailWith(FileError* error, FileAction action, const std::string& path,
             const FileFailure& failure);

#endif  // QUILLBARROW_IO_FILE_FAILURE_H_
