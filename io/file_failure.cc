/*
 * Each note fills only a reason or role that is still unset, so callers further up can add theirs
 * without hiding the first failure.
 */
#include "io/file_failure.h"

#include <cerrno>

#include "io/messages.h"

void NoteError(FileFailure& failure, int error) {
  if (error == kErrorFileInUse) return NoteWhy(failure, kMsgFileInUse);
  // Zero becomes EIO because failed() would take an error of 0 for success.
  if (!failure.failed()) failure.error = error != 0 ? error : EIO;
}

void NoteErrno(FileFailure& failure) { NoteError(failure, errno); }

void NoteWhy(FileFailure& failure, const char* why) {
  if (!failure.failed()) failure.why = why;
}

void NoteFile(FileFailure& failure, FailedFile role, const std::string& file) {
  if (failure.role != FailedFile::kNamed) return;
  failure.role = role;
  failure.file = file;
}

int FailWith(FileError* error, FileAction action, const std::string& path,
             const FileFailure& failure) {
  if (error != nullptr) *error = FileError{action, path, failure};
  return -1;
}
