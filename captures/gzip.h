#ifndef QUILLBARROW_CAPTURES_GZIP_H_
#define QUILLBARROW_CAPTURES_GZIP_H_

// Inflating gzip streams (RFC 1952) with zlib, with a cap on the output so
// that a small file that inflates to gigabytes never fills the memory.
// Streams of several members, as gzip itself writes when files are joined,
// are inflated one after the other; bytes after the last member that do not
// start another are ignored.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t kGzipMagic[2] = {0x1F, 0x8B};

enum class GzipResult {
  kOk,
  kBroken,    // not a gzip stream, damaged, or cut short
  kTooLarge,  // inflates to more than the limit
};

/// Whether `data` of `size` bytes starts with the gzip magic.
bool HasGzipMagic(const uint8_t* data, size_t size);

/// Replaces `out` with the inflated content of the gzip stream in `data`.
/// On kTooLarge `out` holds the first `limit` bytes, so a caller may look at
/// the start of a stream by inflating only that far; on kBroken, what could
/// be inflated before the fault.
GzipResult InflateGzip(const uint8_t* data, size_t size, size_t limit,
                       std::vector<uint8_t>& out);

#endif  // QUILLBARROW_CAPTURES_GZIP_H_
