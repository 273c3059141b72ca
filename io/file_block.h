#ifndef QUILLBARROW_IO_FILE_BLOCK_H_
#define QUILLBARROW_IO_FILE_BLOCK_H_

// Songs are read and written through a block of memory aligned to a cache
// line, never straight from or into a song's array. The kernel copies
// between a file's pages and memory several times more slowly when the two
// do not share their place within a cache line, and the array of a vector
// lies 16 bytes past one; a copy through a block that stays in the cache
// costs much less.

#include <cstddef>
#include <cstdint>

constexpr size_t kCacheLine = 64;
constexpr size_t kFileBlockSize = size_t{1} << 20;

struct alignas(kCacheLine) FileBlock {
  uint8_t bytes[kFileBlockSize];
};

#endif  // QUILLBARROW_IO_FILE_BLOCK_H_
