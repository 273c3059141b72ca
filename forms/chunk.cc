#include "forms/chunk.h"

#include <cstring>

namespace {

// The chunk test sums the first pairs of words after the length. Behind a
// length the first word of each pair falls on register and value and the
// second on a delay; without one they change places. Delays are mostly small,
// register/value words rarely are.
constexpr size_t kPairSize = kChunkTestPairSize;

}  // namespace

bool IsChunk(const uint8_t* data, size_t size) {
  if (size < kChunkPrefixSize) return false;
  uint16_t length = ReadU16LE(data);
  if (length == 0 || length % kCommandSize != 0) return false;
  uint32_t sumFirst = 0, sumSecond = 0;
  size_t offset = kChunkPrefixSize;
  for (int i = 0; i < kChunkTestPairs && offset + kPairSize <= size; ++i) {
    sumFirst += ReadU16LE(data + offset);
    sumSecond += ReadU16LE(data + offset + 2);
    offset += kPairSize;
  }
  return sumSecond < sumFirst;
}

FormStatus DecodeChunk(std::vector<uint8_t>& file, Song& song) {
  size_t length = ReadU16LE(file.data());
  size_t present = file.size() - kChunkPrefixSize;
  size_t missing = length > present ? length - present : 0;
  if (missing > sizeof(uint16_t))
    return FormStatus{FormError::kChunkCutShort, length, present};
  size_t kept = length - missing;
  std::memmove(file.data(), file.data() + kChunkPrefixSize, kept);
  // The array already holds the prefix's two bytes, so it need not grow.
  std::memset(file.data() + kept, 0, missing);
  file.resize(length);
  song.bytes.swap(file);
  file.clear();
  return FormStatus{};
}

FormStatus EncodeChunk(const Song& song, FileImage& image) {
  if (song.size() > kMaxChunkLength)
    return FormStatus{FormError::kChunkTooLarge, song.size(), kMaxChunkLength};
  image.built.resize(kChunkPrefixSize);
  WriteU16LE(image.built.data(), static_cast<uint16_t>(song.size()));
  image.commands = song.bytes.data();
  image.commandsSize = song.size();
  return FormStatus{};
}
