/*
 * Reads an input from a stdio file or a memory buffer through one set of calls, a null file being
 * the mark of memory. Reads advance the file's own position or memoryRead, and rewinding resets
 * the same one. TakeMemory may hand over less than was asked, so ReadFromSource repeats it until
 * the request is filled or the memory ends. ReadRest depends on this, since it takes a short read
 * for the end.
 */
#include "io/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "io/file_block.h"
#include "io/file_system.h"

bool OpenFileSource(ByteSource& source, const char* path) {
  source = ByteSource{};
  source.file = OpenForReading(path, source.error);
  return source.file != nullptr;
}

ByteSource MemorySource(const uint8_t* data, size_t size, size_t piece) {
  ByteSource source;
  source.memory = data;
  source.memorySize = size;
  source.piece = piece;
  return source;
}

namespace {

bool StatFile(const ByteSource& source, struct stat& st) {
  return source.file != nullptr && fstat(fileno(source.file), &st) == 0 &&
         IsRegularFile(source.file, st);
}

// Takes up to `size` bytes of memory, at most a piece.
size_t TakeMemory(ByteSource& source, uint8_t* data, size_t size) {
  size_t part = std::min(size, source.memorySize - source.memoryRead);
  if (source.piece != 0) part = std::min(part, source.piece);
  if (part != 0) std::memcpy(data, source.memory + source.memoryRead, part);
  source.memoryRead += part;
  return part;
}

}  // namespace

bool IsRegularSource(const ByteSource& source) {
  struct stat st;
  return source.file == nullptr || StatFile(source, st);
}

size_t KnownSize(const ByteSource& source) {
  if (source.file == nullptr) return source.memorySize;
  struct stat st;
  return StatFile(source, st) ? static_cast<size_t>(st.st_size) : 0;
}

bool ReadFromSource(ByteSource& source, uint8_t* data, size_t size,
                    size_t& got) {
  got = 0;
  if (source.file != nullptr) {
    // Cleared so that a failed read that sets no errno is reported as EIO, not as some earlier
    // failure.
    errno = 0;
    got = std::fread(data, 1, size, source.file);
    if (got == size || !std::ferror(source.file)) return true;
    source.error = errno != 0 ? errno : EIO;
    return false;
  }
  // Pieces are put together, so that only the end gives fewer bytes.
  while (got < size) {
    size_t part = TakeMemory(source, data + got, size - got);
    if (part == 0) break;
    got += part;
  }
  return true;
}

ReadEnd ReadRest(ByteSource& source, std::vector<uint8_t>& bytes,
                 size_t limit) {
  std::unique_ptr<FileBlock> block(new FileBlock);
  size_t got;
  do {
    if (!ReadFromSource(source, block->bytes, kFileBlockSize, got))
      return ReadEnd::kFailed;
    // bytes must not already be longer than limit, or this subtraction wraps around. With limit
    // 100, 90 bytes held and 15 read, room is 10: ten are appended and the result is kTooLong.
    size_t room = limit - bytes.size();
    bytes.insert(bytes.end(), block->bytes, block->bytes + std::min(got, room));
    if (got > room) return ReadEnd::kTooLong;
  } while (got == kFileBlockSize);
  return ReadEnd::kWhole;
}

bool RewindSource(ByteSource& source) {
  if (source.file == nullptr) {
    source.memoryRead = 0;
    return true;
  }
  // A pipe or device is turned away here without a seek, and source.error keeps its old value.
  if (!IsRegularSource(source)) return false;
  if (std::fseek(source.file, 0, SEEK_SET) == 0) return true;
  source.error = errno;
  return false;
}

void CloseSource(ByteSource& source) {
  if (source.file != nullptr) std::fclose(source.file);
  source = ByteSource{};
}
