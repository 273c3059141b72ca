#include "song/imf_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "song/output_file.h"
#include "song/zrt.h"

namespace {

// The chunk test sums the first pairs of words after the length. Behind a
// length the first word of each pair falls on register and value and the
// second on a delay; without one they change places. Delays are mostly small,
// register/value words rarely are.
constexpr int kChunkTestPairs = 42;
constexpr size_t kPairSize = 4;
// Reading goes through an aligned block rather than straight into the song
// array. The kernel copies a read several times more slowly when source and
// destination do not share their place within a cache line, and the array
// of a vector lies 16 bytes past one; the copy out of a block still in the
// cache costs less, and the array need not be zero-filled before the read.
constexpr size_t kCacheLine = 64;
constexpr size_t kReadBlock = size_t{1} << 20;

struct alignas(kCacheLine) ReadBlock {
  uint8_t bytes[kReadBlock];
};

// Appends the rest of the file to `bytes`.
bool ReadRemainder(std::FILE* file, std::vector<uint8_t>& bytes) {
  std::unique_ptr<ReadBlock> block(new ReadBlock);
  size_t got;
  while ((got = std::fread(block->bytes, 1, kReadBlock, file)) > 0)
    bytes.insert(bytes.end(), block->bytes, block->bytes + got);
  return !std::ferror(file);
}

// Reads the whole file into `bytes`, sized from the file system when it can
// be, so a large song is read once into an array of exactly its size; a
// file that grows meanwhile, or a pipe, simply makes the array grow. Room
// for one more Command is reserved: truncation may grow the song by one.
bool ReadWholeFile(std::FILE* file, std::vector<uint8_t>& bytes) {
  struct stat st;
  size_t expected = 0;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode))
    expected = static_cast<size_t>(st.st_size);
  ReserveSongBytes(bytes, expected + kCommandSize);
  return ReadRemainder(file, bytes);
}

int DecodeChunk(Song& song, const char* path) {
  std::vector<uint8_t>& bytes = song.bytes;
  size_t length = ReadU16LE(bytes.data());
  size_t present = bytes.size() - kChunkPrefixSize;
  size_t missing = length > present ? length - present : 0;
  if (missing > sizeof(uint16_t)) {
    std::printf(
        "ERROR: %s is cut short: its chunk length is %zu bytes but only %zu "
        "follow\n",
        path, length, present);
    return -1;
  }
  size_t kept = length - missing;
  std::memmove(bytes.data(), bytes.data() + kChunkPrefixSize, kept);
  std::memset(bytes.data() + kept, 0, missing);
  bytes.resize(length);
  return 0;
}

}  // namespace

bool IsChunk(const uint8_t* data, size_t size) {
  if (size < kChunkPrefixSize) return false;
  uint16_t length = ReadU16LE(data);
  if (length == 0 || length % kCommandSize != 0) return false;
  uint32_t sum_first = 0, sum_second = 0;
  size_t offset = kChunkPrefixSize;
  for (int i = 0; i < kChunkTestPairs && offset + kPairSize <= size; ++i) {
    sum_first += ReadU16LE(data + offset);
    sum_second += ReadU16LE(data + offset + 2);
    offset += kPairSize;
  }
  return sum_second < sum_first;
}

int DecodeSong(Song& song, SongFormat& found, const char* path) {
  std::vector<uint8_t>& bytes = song.bytes;
  if (HasZrtMagic(bytes.data(), bytes.size())) {
    found = FormatZrt;
    return DecodeZrt(song, path);
  }
  if (IsChunk(bytes.data(), bytes.size())) {
    found = FormatChunk;
    return DecodeChunk(song, path);
  }
  found = FormatPlain;
  bytes.resize(bytes.size() - bytes.size() % kCommandSize);
  return 0;
}

int LoadSong(Song& song, SongFormat& format, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::printf("ERROR: could not open %s\n", path);
    return -1;
  }
  int result = -1;
  try {
    if (!ReadWholeFile(file, song.bytes)) {
      std::printf("ERROR: could not read %s\n", path);
    } else {
      SongFormat found = FormatPlain;
      result = DecodeSong(song, found, path);
      if (result == 0 && format == FormatAuto) format = found;
    }
  } catch (const std::exception&) {
    // Only allocation can throw here: bad_alloc, or length_error for a file
    // larger than a vector can hold.
    std::printf("ERROR: out of memory while reading %s\n", path);
  }
  std::fclose(file);
  if (result != 0) song.bytes.clear();
  return result;
}

int WriteSong(const Song& song, const char* path, SongFormat format) {
  if (format == FormatZrt) {
    std::vector<uint8_t> packed;
    if (EncodeZrt(song, packed) != 0) return -1;
    ByteSpan span{packed.data(), packed.size()};
    return ReplaceFile(path, &span, 1);
  }
  if (format == FormatChunk) {
    if (song.size() > kMaxChunkLength) {
      std::printf("ERROR: AUDIOT chunk size exceeds 64k\n");
      return -1;
    }
    uint8_t prefix[kChunkPrefixSize];
    WriteU16LE(prefix, static_cast<uint16_t>(song.size()));
    ByteSpan spans[] = {{prefix, sizeof prefix},
                        {song.bytes.data(), song.size()}};
    return ReplaceFile(path, spans, 2);
  }
  ByteSpan span{song.bytes.data(), song.size()};
  return ReplaceFile(path, &span, 1);
}
