#ifndef QUILLBARROW_CLI_REPORT_H_
#define QUILLBARROW_CLI_REPORT_H_

// The one place that prints what the layers below the driver hand up: a
// file that could not be opened, read, created or written, a form's or an
// archive's error, and the notes of an archive's replacement. Each prints
// nothing for a problem that holds none, so a caller reports what it got
// and then tests its own result.

#include "archives/archive_file.h"
#include "files/song_file.h"
#include "forms/file_form.h"
#include "io/file_failure.h"
#include "io/pair_replacement.h"

/// "ERROR: could not open/read/create/write PATH", then, on standard error,
/// "quillbarrow: FILE: REASON", FILE followed by what it is to PATH when the
/// call failed on another file (no such line when no reason was kept).
void ReportFileError(const FileError& error);

/// The lines of what a replacement or recovery of a pair did, in order.
void ReportPair(const PairReport& report);

/// The one "ERROR: " line of `status`, found by the form named `form` in
/// the file at `path`.
void ReportFormError(const FormStatus& status, const std::string& path,
                     const char* form);

/// The "ERROR: " line of each part of `problem` that holds one.
void ReportArchiveProblem(const ArchiveProblem& problem);
void ReportSongProblem(const SongProblem& problem);

/// Reports what `problem` holds, then hands on `done`, whether the call that
/// filled it succeeded: `if (!Succeeded(LoadArchive(...) == 0, problem))`.
bool Succeeded(bool done, const ArchiveProblem& problem);
bool Succeeded(bool done, const SongProblem& problem);

#endif  // QUILLBARROW_CLI_REPORT_H_
