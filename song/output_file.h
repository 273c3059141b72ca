#ifndef QUILLBARROW_SONG_OUTPUT_FILE_H_
#define QUILLBARROW_SONG_OUTPUT_FILE_H_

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

struct ByteSpan {
  const uint8_t* data;
  size_t size;
};

/// Writes the spans, in order, as the whole content of `path`. Returns 0, or
/// -1 after printing "ERROR: could not create" or "ERROR: could not write".
int ReplaceFile(const char* path, const ByteSpan* spans, size_t count);

#endif  // QUILLBARROW_SONG_OUTPUT_FILE_H_
