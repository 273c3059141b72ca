#include "io/file_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/printable_path.h"

const char kWroteNothing[] = "the write took no byte";
const char kNotRegularFile[] = "not a regular file";

namespace {

// What each FailedFile is to the file named, after the file itself; %s is
// the file named.
const char* const kFailedFileRoles[] = {
    /* kNamed */ "",
    /* kLinkTarget */ " (the file the link %s leads to)",
    /* kFolder */ " (the folder %s is written in)",
    /* kTemporary */ " (the temporary file the new %s is written to first)",
};

}  // namespace

void NoteError(FileFailure& failure, int error) {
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
  bool other = failure.role != FailedFile::kNamed && failure.file != named;
  std::string file = PrintablePath(other ? failure.file : named);
  // Right after the "ERROR: " line, in a log of both streams too.
  std::fflush(stdout);
  std::fprintf(stderr, "quillbarrow: %s", file.c_str());
  if (other)
    std::fprintf(stderr, kFailedFileRoles[static_cast<int>(failure.role)],
                 shownNamed.c_str());
  std::fprintf(stderr, ": %s\n", why);
}
