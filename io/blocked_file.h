#ifndef QUILLBARROW_IO_BLOCKED_FILE_H_
#define QUILLBARROW_IO_BLOCKED_FILE_H_

// Writing a BlockedFile (output_file.h), the same on every platform
// (output_file.cc): the bytes gather in the file's block and go to the file
// a block at a time. The platform's source (output_file_posix.cc,
// output_file_windows.cc) opens the file and gives the four calls on it
// that come first below.

#include <cstddef>
#include <cstdint>

#include "io/output_file.h"

/// Opens the existing output at `path` to be written over where it is, as
/// a device or a pipe must be, and starts `out` on it; false, with
/// out.failure noted, when it cannot be opened. (The platform's.)
bool OpenInPlace(const char* path, BlockedFile& out);

/// Whether `out` holds an open file. (The platform's.)
bool HoldsFile(const BlockedFile& out);

/// Writes all `size` bytes at `data` to the file of `out`; false, with
/// out.failure noted, when it cannot. (The platform's.)
bool WriteToFile(BlockedFile& out, const uint8_t* data, size_t size);

/// Closes the file of `out`, which then holds none; false, with
/// out.failure noted, when the close fails. (The platform's.)
bool CloseFile(BlockedFile& out);

/// Starts the writing of the file `out` holds, or failed to open, with a
/// block of its own. Without memory for the block the file fails like any
/// other write, and a temporary file is removed.
void StartBlocks(BlockedFile& out);

/// Writes what the block holds, if every write so far succeeded.
void FlushBlock(BlockedFile& out);

/// Adds `size` bytes at `data`, writing each block that fills.
void PutBytes(BlockedFile& out, const uint8_t* data, size_t size);

void PutSpans(BlockedFile& out, const ByteSpan* spans, size_t count);

/// Writes what is left and closes the file. Returns whether every write and
/// the close succeeded.
bool CloseBlocked(BlockedFile& out);

#endif  // QUILLBARROW_IO_BLOCKED_FILE_H_
