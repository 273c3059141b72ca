/*
 * Turns the problem records filled by other layers into printed lines: errors and notes on
 * standard output, the reason behind a file failure on standard error. Larger records are taken
 * apart into smaller ones, a song's problem into an archive's, that into a pair's report and a
 * file error, until each part selects one row of a .def list through a switch. A part that holds
 * nothing prints nothing, so records are passed on untested. The order of the calls is therefore
 * the order of the lines.
 */
#include "cli/report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archives/packed_archive.h"
#include "io/printable_path.h"

// Each list's rows become the cases of one switch here: a row's text and
// arguments are given to printf as they stand, the arguments named by the
// local variables the list's header describes.
#define PRINT_ROW(Enum, name, ...) \
  case Enum::name:                 \
    std::printf(__VA_ARGS__);      \
    return;

namespace {

// The type the rows' "%llu" takes.
unsigned long long Number(uint64_t n) { return n; }

// The line after a file's "ERROR: " line that says why, on standard error:
// one row of io/failed_files.def.
void ReportWhy(const FileFailure& failure, const std::string& path) {
  if (!failure.failed()) return;
  // The number comes from the record, not from errno, which the printing done before this call may
  // have changed.
  const char* why =
      failure.why != nullptr ? failure.why : std::strerror(failure.error);
  // The rows take char pointers, so the printable strings are named locals that outlive the
  // printing; c_str() on a temporary would dangle.
  std::string shownNamed = PrintablePath(path),
              shownFile = PrintablePath(failure.file);
  const char *named = shownNamed.c_str(), *file = shownFile.c_str();
  // Saying what a file is to the path makes sense only when the two differ. With kFolder and
  // "out.imf" for both, the role falls back to kNamed. The raw paths are compared, not their
  // printable forms.
  FailedFile role = failure.file != path ? failure.role : FailedFile::kNamed;
  // Right after the "ERROR: " line, in a log of both streams too.
  std::fflush(stdout);
  switch (role) {
#define FAILED_FILE(name, ...)         \
  case FailedFile::name:               \
    std::fprintf(stderr, __VA_ARGS__); \
    return;
#include "io/failed_files.def"
#undef FAILED_FILE
  }
}

// One row of io/pair_events.def.
void PrintPairEvent(PairEvent event, const PairReport& report) {
  std::string shownData = PrintablePath(report.paths.data),
              shownHead = PrintablePath(report.paths.head),
              shownDictionary = PrintablePath(report.paths.dictionary),
              shownJournal = PrintablePath(report.journal),
              shownFile = PrintablePath(report.refused);
  const char *data = shownData.c_str(), *head = shownHead.c_str(),
             *dictionary = shownDictionary.c_str(),
             *journal = shownJournal.c_str(), *file = shownFile.c_str();
  switch (event) {
    case PairEvent::kNone:
      return;
#define PAIR_EVENT(name, ...) PRINT_ROW(PairEvent, name, __VA_ARGS__)
#include "io/pair_events.def"
#undef PAIR_EVENT
  }
}

// One row of archives/archive_errors.def.
void PrintArchiveError(const ArchiveProblem& problem) {
  // This return also guards paths.kind, which is dereferenced below for its name and rate. A
  // problem whose status is ok may leave it unset; one with an error must set it, whichever row is
  // printed.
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
  // What each number means depends on the error. For kNoSuchSong, first 9 and second 3 print as
  // "no song 9: its songs are 0 to 2".
  unsigned long long first = status.first, second = status.second,
                     third = status.third, fourth = status.fourth,
                     rate = paths.kind->rate;
  const char* program = ProgramName().c_str();
  switch (status.error) {
    case ArchiveError::kNone:
    case ArchiveError::kCount:
      return;
#define ARCHIVE_ERROR(name, ...) PRINT_ROW(ArchiveError, name, __VA_ARGS__)
#include "archives/archive_errors.def"
#undef ARCHIVE_ERROR
  }
}

}  // namespace

namespace {

// One row of io/file_actions.def.
void PrintFileAction(FileAction action, const std::string& file) {
  std::string shownPath = PrintablePath(file);
  const char* path = shownPath.c_str();
  switch (action) {
    case FileAction::kNone:
      return;
#define FILE_ACTION(name, ...) PRINT_ROW(FileAction, name, __VA_ARGS__)
#include "io/file_actions.def"
#undef FILE_ACTION
  }
}

}  // namespace

void ReportFileError(const FileError& error) {
  if (!error.failed()) return;
  PrintFileAction(error.action, error.path);
  ReportWhy(error.failure, error.path);
}

// Both events use the same list and either may be kNone. A failed header write with
// kHeaderKeptInJournal as `after` prints the error first, then where the header is kept.
void ReportPair(const PairReport& report) {
  PrintPairEvent(report.event, report);
  ReportFileError(report.failed);
  PrintPairEvent(report.after, report);
}

// One row of forms/form_errors.def.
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
#define FORM_ERROR(name, ...) PRINT_ROW(FormError, name, __VA_ARGS__)
#include "forms/form_errors.def"
#undef FORM_ERROR
  }
}

void ReportArchiveProblem(const ArchiveProblem& problem) {
  ReportPair(problem.pair);
  ReportFileError(problem.file);
  // Running out of memory is a flag here, not an archive status, so it borrows the forms' row,
  // with the data file as the path.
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

// The report does not depend on `done`, so a recovery's note is printed for a call that succeeded
// too. `problem` is a reference, so a call written as the first argument has filled it before this
// body runs.
bool Succeeded(bool done, const ArchiveProblem& problem) {
  ReportArchiveProblem(problem);
  return done;
}

bool Succeeded(bool done, const SongProblem& problem) {
  ReportSongProblem(problem);
  return done;
}
