#include "io/file_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/messages.h"
#include "io/printable_path.h"

void NoteError(FileFailure& failure, int error) {
  if (error == kErrorFileInUse) return NoteWhy(failure, kMsgFileInUse);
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

void ReportFileFailure(const FileFailure& failure, const std::string& named) {
  if (!failure.failed()) return;
  const char* why =
      failure.why != nullptr ? failure.why : std::strerror(failure.error);
  std::string shownNamed = PrintablePath(named);
  const char* shown = shownNamed.c_str();
  FailedFile role = failure.file != named ? failure.role : FailedFile::kNamed;
  std::string file = PrintablePath(failure.file);
  // Right after the "ERROR: " line, in a log of both streams too.
  std::fflush(stdout);
  switch (role) {
    case FailedFile::kNamed:
      std::fprintf(stderr, kMsgFileFailed, shown, why);
      return;
    case FailedFile::kLinkTarget:
      std::fprintf(stderr, kMsgLinkTargetFailed, file.c_str(), shown, why);
      return;
    case FailedFile::kFolder:
      std::fprintf(stderr, kMsgFolderFailed, file.c_str(), shown, why);
      return;
    case FailedFile::kTemporary:
      std::fprintf(stderr, kMsgTemporaryFailed, file.c_str(), shown, why);
      return;
  }
}

void ReportFailedFile(FileAction action, const std::string& path,
                      const FileFailure& failure) {
  std::string shown = PrintablePath(path);
  switch (action) {
    case FileAction::kNone:
      return;
    case FileAction::kOpen:
      std::printf(kMsgCouldNotOpen, shown.c_str());
      break;
    case FileAction::kRead:
      std::printf(kMsgCouldNotRead, shown.c_str());
      break;
    case FileAction::kCreate:
      std::printf(kMsgCouldNotCreate, shown.c_str());
      break;
    case FileAction::kWrite:
      std::printf(kMsgCouldNotWrite, shown.c_str());
      break;
  }
  ReportFileFailure(failure, path);
}
