/*
 * Gathers output bytes in one memory block and passes them to the system a block at a time,
 * whether for a temporary file that will replace the output or for a device written in place.
 * StartBlocks must come first and CloseBlocked last, with the Put calls between them. A failure
 * clears `ok`, which turns later writes into no-ops, so callers need to check only at the end.
 */
#include "io/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "io/blocked_file.h"

void StartBlocks(BlockedFile& out) {
  out.used = 0;
  out.block.reset(new (std::nothrow) FileBlock);
  // Without a block `ok` starts false, which keeps PutBytes and FlushBlock off the null pointer.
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
    size_t part = std::min(size, kFileBlockSize - out.used);
    std::memcpy(out.block->bytes + out.used, data, part);
    out.used += part;
    data += part;
    size -= part;
    // Flushing at once when full keeps `used` below the block size here, so `part` is never 0 and
    // the loop advances.
    if (out.used == kFileBlockSize) FlushBlock(out);
  }
}

void PutSpans(BlockedFile& out, const ByteSpan* spans, size_t count) {
  for (size_t i = 0; i < count; ++i) PutBytes(out, spans[i].data, spans[i].size);
}

bool CloseBlocked(BlockedFile& out) {
  if (!HoldsFile(out)) return false;
  FlushBlock(out);
  // Closes even after a failed flush, so the descriptor is not leaked; a failed close counts as a
  // failed write.
  if (!CloseFile(out)) out.ok = false;
  out.block.reset();
  return out.ok;
}

namespace {

// For outputs that cannot be replaced by a rename: devices, pipes,
// terminals, NUL and CON. The messages printed so far go out first, for an
// output that is the standard output itself.
int WriteDirectly(const char* path, const ByteSpan* spans, size_t count,
                  FileError* error) {
  std::fflush(stdout);
  BlockedFile out;
  if (!OpenInPlace(path, out))
    return FailWith(error, FileAction::kCreate, path, out.failure);
  PutSpans(out, spans, count);
  return CloseBlocked(out) ? 0
                           : FailWith(error, FileAction::kWrite, path,
                                      out.failure);
}

}  // namespace

int ReplaceFile(const char* path, const ByteSpan* spans, size_t count,
                FileError* error) {
  Replacement replacement;
  switch (StartReplacement(path, replacement)) {
    case ReplaceStart::kNotRegular:
      return WriteDirectly(path, spans, count, error);
    case ReplaceStart::kCannotCreate:
      return FailWith(error, FileAction::kCreate, path,
                      replacement.out.failure);
    case ReplaceStart::kStarted:
      break;
  }
  // Write errors stay in `replacement.out` until FinishReplacement reports them.
  PutSpans(replacement.out, spans, count);
  return FinishReplacement(replacement, path, error);
}

void AppendToReplacement(Replacement& replacement, const uint8_t* data,
                         size_t size) {
  PutBytes(replacement.out, data, size);
}
