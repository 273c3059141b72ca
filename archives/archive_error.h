#ifndef QUILLBARROW_ARCHIVES_ARCHIVE_ERROR_H_
#define QUILLBARROW_ARCHIVES_ARCHIVE_ERROR_H_

// The one home of the messages of every failure an archive's bytes can
// report: a table indexed by ArchiveError (archive_error.cc), which the
// compiler checks is complete, in order, and agrees with each text.

#include "archives/archive_file.h"

/// Prints the one "ERROR: " line of `status`, found in the archive at
/// `paths`; nothing when the status is kNone.
void PrintArchiveError(const ArchiveStatus& status, const ArchivePaths& paths);

/// The text of the message PrintArchiveError prints for `error`, with its
/// conversions; "" for kNone.
const char* ArchiveErrorText(ArchiveError error);

#endif  // QUILLBARROW_ARCHIVES_ARCHIVE_ERROR_H_
