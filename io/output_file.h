#ifndef QUILLBARROW_IO_OUTPUT_FILE_H_
#define QUILLBARROW_IO_OUTPUT_FILE_H_

// Replacing an output file without ever losing the one already there.
//
// A regular file (or the file at the end of a chain of symbolic links, which
// is created when the last link dangles) is written to a temporary file in
// the same directory, flushed to the disk, and renamed over it only once
// every byte is written and the file is closed; the directory is flushed
// after the rename. On any failure the temporary file is removed and the old
// output is untouched; a signal that ends the process while the temporary
// file exists (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGXFSZ) removes it
// first and then ends the process as it would have. A replaced file keeps
// its permission bits; a new one gets 0666 less the umask. An existing
// output that is not a regular file (a device, a pipe) is written directly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "io/file_block.h"

struct ByteSpan {
  const uint8_t* data;
  size_t size;
};

/// Writes the spans, in order, as the whole content of `path`. Returns 0, or
/// -1 after printing "ERROR: could not create" or "ERROR: could not write".
int ReplaceFile(const char* path, const ByteSpan* spans, size_t count);

/// An open file written a block at a time through a FileBlock.
struct BlockedFile {
  std::FILE* file = nullptr;
  bool ok = true;  // every write so far succeeded
  std::unique_ptr<FileBlock> block;
  size_t used = 0;
};

/// The same replacement as ReplaceFile's, written a piece at a time: for a
/// result made while its input is still being read.
struct Replacement {
  std::string target;     // the file replaced: the end of a chain of links
  std::string directory;  // its folder, which holds the temporary file
  BlockedFile out;
};

enum class ReplaceStart {
  kStarted,
  kNotRegular,    // the output is a device or a pipe, written directly
  kCannotCreate,  // no temporary file can be made beside the output
};

/// Creates the temporary file that is to replace `path`; anything but
/// kStarted leaves nothing behind. Prints nothing: ReplaceFile reports why
/// the output cannot be replaced.
ReplaceStart StartReplacement(const char* path, Replacement& replacement);

/// Appends `size` bytes to the temporary file. A failure is kept and
/// reported by FinishReplacement.
void AppendToReplacement(Replacement& replacement, const uint8_t* data,
                         size_t size);

/// Closes the temporary file, flushes it to the disk and renames it over the
/// output, then flushes the folder. Only one replacement is under way at a
/// time: the signal handlers know one temporary file. Returns 0, or
/// -1 after removing it and printing "ERROR: could not write".
int FinishReplacement(Replacement& replacement, const char* path);

/// Removes the temporary file; the output is left as it was.
void AbandonReplacement(Replacement& replacement);

#endif  // QUILLBARROW_IO_OUTPUT_FILE_H_
