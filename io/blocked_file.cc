/*
 * Bytes collect in one block, which is written when it fills and once more at close. ok starts
 * true only with both an open file and a block, and a failed write turns it false for good, so
 * later puts and flushes write nothing.
 */
#include "io/blocked_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

void StartBlocks(BlockedFile& out) {
  out.used = 0;
  out.block.reset(new (std::nothrow) FileBlock);
  out.ok = HoldsFile(out) && out.block != nullptr;
  if (out.block == nullptr) NoteError(out.failure, ENOMEM);
}

void FlushBlock(BlockedFile& out) {
  if (out.ok && out.used != 0 &&
      !WriteToFile(out, out.block->bytes, out.used))
    out.ok = false;
  out.used = 0;
}

void PutBytes(BlockedFile& out, const uint8_t* data, size_t size) {
  while (out.ok && size != 0) {
    // With 10 bytes of room and 25 to add, 10 fill the block, it is flushed, and 15 start the
    // next.
    size_t part = std::min(size, kFileBlockSize - out.used);
    std::memcpy(out.block->bytes + out.used, data, part);
    out.used += part;
    data += part;
    size -= part;
    if (out.used == kFileBlockSize) FlushBlock(out);
  }
}

void PutSpans(BlockedFile& out, const ByteSpan* spans, size_t count) {
  for (size_t i = 0; i < count; ++i) PutBytes(out, spans[i].data, spans[i].size);
}

bool CloseBlocked(BlockedFile& out) {
  if (!HoldsFile(out)) return false;
  FlushBlock(out);
  if (!CloseFile(out)) out.ok = false;
  out.block.reset();
  return out.ok;
}
