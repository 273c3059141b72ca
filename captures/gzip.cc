#include "captures/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// zlib's window bits, plus 16: expect a gzip header and trailer.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
constexpr size_t kFirstBlock = size_t{64} << 10;

// Makes room for more output, never past `cap` bytes. Returns false when the
// output is full at `cap`.
bool GrowOutput(std::vector<uint8_t>& out, size_t used, size_t cap) {
  if (used < out.size()) return true;
  if (out.size() >= cap) return false;
  out.resize(std::min(cap, std::max(out.size() * 2, kFirstBlock)));
  return true;
}

// Inflates into `out` until the stream ends, breaks, or `cap` bytes are out.
GzipResult InflateInto(z_stream& stream, const uint8_t* data, size_t size,
                       size_t cap, std::vector<uint8_t>& out, size_t& used) {
  size_t consumed = 0;
  for (;;) {
    if (!GrowOutput(out, used, cap)) return GzipResult::kTooLarge;
    // zlib counts in unsigned int; larger buffers go through in pieces.
    uInt in = static_cast<uInt>(std::min<size_t>(size - consumed, UINT_MAX));
    uInt room =
        static_cast<uInt>(std::min<size_t>(out.size() - used, UINT_MAX));
    stream.next_in = const_cast<Bytef*>(data + consumed);
    stream.avail_in = in;
    stream.next_out = out.data() + used;
    stream.avail_out = room;
    int status = inflate(&stream, Z_NO_FLUSH);
    consumed += in - stream.avail_in;
    used += room - stream.avail_out;
    if (status == Z_STREAM_END) {
      if (!HasGzipMagic(data + consumed, size - consumed))
        return GzipResult::kOk;
      if (inflateReset(&stream) != Z_OK) return GzipResult::kBroken;
    } else if (status != Z_OK) {
      // Z_BUF_ERROR here means the input ran out before the stream's end.
      return GzipResult::kBroken;
    }
  }
}

}  // namespace

bool HasGzipMagic(const uint8_t* data, size_t size) {
  return size >= sizeof kGzipMagic && data[0] == kGzipMagic[0] &&
         data[1] == kGzipMagic[1];
}

GzipResult InflateGzip(const uint8_t* data, size_t size, size_t limit,
                       std::vector<uint8_t>& out) {
  out.clear();
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
    return GzipResult::kBroken;
  // One byte past the limit tells a stream of exactly `limit` bytes from a
  // larger one.
  size_t cap = limit == SIZE_MAX ? limit : limit + 1;
  size_t used = 0;
  GzipResult result = InflateInto(stream, data, size, cap, out, used);
  inflateEnd(&stream);
  if (result == GzipResult::kOk && used > limit) result = GzipResult::kTooLarge;
  out.resize(std::min(used, limit));
  return result;
}
