#include "cli/report.h"

#include <cstdio>
#include <string>

#include "archives/packed_archive.h"
#include "io/printable_path.h"

namespace {

// The type the rows' "%llu" takes.
unsigned long long Number(uint64_t n) { return n; }

// Each row of archive_errors.def, printed with the arguments it names.
void PrintArchiveError(const ArchiveProblem& problem) {
  if (problem.status.ok()) return;
  const ArchivePaths& paths = problem.paths;
  std::string shownData = PrintablePath(paths.data),
              shownHead = PrintablePath(paths.head),
              shownDictionary = PrintablePath(paths.dictionary),
              shownOther = PrintablePath(problem.other),
              shownSameAs = PrintablePath(problem.sameAs),
              shownOutput = PrintablePath(problem.output),
              shownPicked = PrintablePath(problem.picked);
  const char *data = shownData.c_str(), *head = shownHead.c_str(),
             *dictionary = shownDictionary.c_str(),
             *other = shownOther.c_str(), *sameAs = shownSameAs.c_str(),
             *output = shownOutput.c_str(), *name = paths.kind->name,
             *picked = shownPicked.c_str(), *songs = problem.songs.c_str();
  const ArchiveStatus& status = problem.status;
  unsigned long long first = status.first, second = status.second,
                     third = status.third;
  switch (status.error) {
    case ArchiveError::kNone:
    case ArchiveError::kCount:
      return;
#define ARCHIVE_ERROR(error, ...) \
  case ArchiveError::error:       \
    std::printf(__VA_ARGS__);     \
    return;
#include "archives/archive_errors.def"
#undef ARCHIVE_ERROR
  }
}

}  // namespace

void ReportFileError(const FileError& error) {
  ReportFailedFile(error.action, error.path, error.failure);
}

// Each row of form_errors.def, printed with the arguments it names.
void ReportFormError(const FormStatus& status, const std::string& file,
                     const char* form) {
  std::string shownPath = PrintablePath(file);
  const char* path = shownPath.c_str();
  unsigned long long first = status.first, second = status.second,
                     third = status.third;
  switch (status.error) {
    case FormError::kNone:
    case FormError::kCount:
      return;
#define FORM_ERROR(error, ...) \
  case FormError::error:       \
    std::printf(__VA_ARGS__);  \
    return;
#include "forms/form_errors.def"
#undef FORM_ERROR
  }
}

void ReportArchiveProblem(const ArchiveProblem& problem) {
  ReportFileError(problem.file);
  if (problem.outOfMemory)
    ReportFormError(FormStatus{FormError::kOutOfMemoryReading},
                    problem.paths.data, "");
  PrintArchiveError(problem);
}

void ReportSongProblem(const SongProblem& problem) {
  ReportArchiveProblem(problem.archive);
  ReportFileError(problem.file);
  ReportFormError(problem.status, problem.path, problem.form);
}

bool Succeeded(bool done, const ArchiveProblem& problem) {
  ReportArchiveProblem(problem);
  return done;
}

bool Succeeded(bool done, const SongProblem& problem) {
  ReportSongProblem(problem);
  return done;
}
