#ifndef QUILLBARROW_IO_BYTE_SOURCE_H_
#define QUILLBARROW_IO_BYTE_SOURCE_H_

// Where the bytes of an input come from, in order: a file, or, in tests,
// memory handed over in pieces of any size, so that what is read in blocks
// can be tested at every boundary without a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct ByteSource {
  std::FILE* file = nullptr;  // a file, when not memory
  const uint8_t* memory = nullptr;
  size_t memorySize = 0;
  size_t memoryRead = 0;  // bytes of memory handed over so far
  size_t piece = 0;       // the most bytes of memory one read takes; 0: all
  int error = 0;  // errno of the open, read or seek that failed, for the message
};

/// Opens the file at `path` to be read. Returns false, printing nothing and
/// keeping why in source.error, when it cannot be opened.
bool OpenFileSource(ByteSource& source, const char* path);

/// A source of the `size` bytes at `data`, which must outlive it, handed
/// over at most `piece` bytes a read (0: any number).
ByteSource MemorySource(const uint8_t* data, size_t size, size_t piece = 0);

/// Whether the source is a regular file, whose size the file system knows,
/// or memory.
bool IsRegularSource(const ByteSource& source);

/// The size of a regular file or of the memory; 0 when it is not known.
size_t KnownSize(const ByteSource& source);

/// Reads up to `size` bytes into `data` and sets `got`, which is less than
/// `size` only at the end. Returns false, keeping why in source.error, when
/// the source cannot be read.
bool ReadFromSource(ByteSource& source, uint8_t* data, size_t size,
                    size_t& got);

enum class ReadEnd {
  kWhole,    // the source has ended
  kFailed,   // it cannot be read
  kTooLong,  // it goes on past the limit
};

/// Appends the rest of the source to `bytes`, through an aligned block, as
/// long as `bytes` stays within `limit`; past it, `bytes` ends at the limit
/// and kTooLong is returned. Throws std::bad_alloc.
ReadEnd ReadRest(ByteSource& source, std::vector<uint8_t>& bytes,
                 size_t limit);

/// Goes back to the start of a regular file or of the memory. Returns false
/// for a source that cannot go back (a pipe, a device).
bool RewindSource(ByteSource& source);

/// Closes a file; the source then reads nothing.
void CloseSource(ByteSource& source);

#endif  // QUILLBARROW_IO_BYTE_SOURCE_H_
