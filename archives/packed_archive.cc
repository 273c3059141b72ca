#include "archives/packed_archive.h"

#include <cstring>

namespace {

constexpr size_t kNodeCount = 255;
constexpr size_t kNodeSize = 4;  // two u16 children
constexpr uint16_t kRootNode = 254;
constexpr uint16_t kFirstNodeChild = 256;  // children from here are nodes
constexpr size_t kLengthSize = 4;
constexpr size_t kMarkerSize = sizeof kSectionMarker;
constexpr int kBitsPerByte = 8;
// Each expanded byte takes at least one coded bit, so chunks stored apart
// expand to at most this many bytes for each byte of the data; only a head
// that stores chunks over one another goes past it, and with a few
// thousand such entries a small file would take gigabytes.
constexpr size_t kMaxExpansion = kBitsPerByte;

struct Dictionary {
  uint16_t child[kNodeCount][2];
};

Dictionary ReadDictionary(const std::vector<uint8_t>& bytes) {
  Dictionary d;
  for (size_t n = 0; n < kNodeCount; ++n) {
    d.child[n][0] = ReadU16LE(bytes.data() + n * kNodeSize);
    d.child[n][1] = ReadU16LE(bytes.data() + n * kNodeSize + 2);
  }
  return d;
}

// Decodes chunk `index`, stored at `offset`, into `out`, taking its
// expanded length from `budget`; `end` is set past its last coded byte.
ArchiveStatus DecodeChunkAt(const Dictionary& dict,
                            const std::vector<uint8_t>& data, size_t index,
                            size_t offset, std::vector<uint8_t>& out,
                            size_t& end, size_t& budget) {
  if (offset > data.size() || data.size() - offset < kLengthSize)
    return ArchiveFailure(ArchiveError::kPackedChunkPastEnd, index, offset, data.size());
  uint32_t length = ReadU32LE(data.data() + offset);
  size_t at = offset + kLengthSize;
  // Every byte takes at least one bit: more than that is cut short before
  // any memory is taken for it.
  if (length / kBitsPerByte > data.size() - at)
    return ArchiveFailure(ArchiveError::kPackedChunkCutShort, index, length);
  if (length > budget)
    return ArchiveFailure(ArchiveError::kPackedOverExpanded, index,
                          kMaxExpansion * data.size());
  budget -= length;
  out.clear();
  out.reserve(length);
  uint16_t node = kRootNode;
  while (out.size() < length) {
    if (at == data.size())
      return ArchiveFailure(ArchiveError::kPackedChunkCutShort, index, length);
    uint8_t byte = data[at++];
    for (int bit = 0; bit < kBitsPerByte && out.size() < length; ++bit) {
      uint16_t child = dict.child[node][(byte >> bit) & 1];
      if (child < kFirstNodeChild) {
        out.push_back(static_cast<uint8_t>(child));
        node = kRootNode;
      } else if (static_cast<size_t>(child - kFirstNodeChild) < kNodeCount) {
        node = static_cast<uint16_t>(child - kFirstNodeChild);
      } else {
        return ArchiveFailure(ArchiveError::kPackedBadNode, index, child - kFirstNodeChild);
      }
    }
  }
  end = at;
  return ArchiveStatus{};
}

bool MarkerAt(const std::vector<uint8_t>& data, size_t at) {
  return data.size() - at >= kMarkerSize &&
         std::memcmp(data.data() + at, kSectionMarker, kMarkerSize) == 0;
}

std::vector<uint32_t> ReadHead(const std::vector<uint8_t>& head) {
  std::vector<uint32_t> offsets(head.size() / kOffsetSize);
  for (size_t i = 0; i < offsets.size(); ++i)
    offsets[i] = ReadU32LE(head.data() + i * kOffsetSize);
  while (offsets.size() > 2 && offsets.back() == 0) offsets.pop_back();
  return offsets;
}

// The section count from the first chunk followed by a raw marker, when the
// chunk that ends the next section has one too; 0 otherwise.
size_t SectionsFromMarkers(const std::vector<size_t>& marked) {
  if (marked.empty()) return 0;
  size_t n = marked[0] + 1;
  for (size_t m : marked)
    if (m == 2 * n - 1) return n;
  return 0;
}

}  // namespace

ArchiveStatus UnpackAudioArchive(const std::vector<uint8_t>& head,
                                 const std::vector<uint8_t>& dictionary,
                                 const std::vector<uint8_t>& data,
                                 AudioArchive& archive) {
  if (head.size() % kOffsetSize != 0 || head.size() < 2 * kOffsetSize)
    return ArchiveFailure(ArchiveError::kPackedHeadSize, head.size());
  if (dictionary.size() != kDictionarySize)
    return ArchiveFailure(ArchiveError::kPackedDictionarySize, dictionary.size());
  Dictionary dict = ReadDictionary(dictionary);
  std::vector<uint32_t> offsets = ReadHead(head);
  size_t count = offsets.size() - 1;
  std::vector<std::vector<uint8_t>> chunks(count);
  std::vector<size_t> marked;  // chunks whose coded bytes a marker follows
  size_t sections = 0;
  size_t budget = kMaxExpansion * data.size();
  for (size_t i = 0; i < count; ++i) {
    bool digitized = sections != 0 && i >= 2 * sections &&
                     i < kSoundSections * sections;
    if (digitized || offsets[i + 1] <= offsets[i]) continue;
    size_t end = 0;
    ArchiveStatus status =
        DecodeChunkAt(dict, data, i, offsets[i], chunks[i], end, budget);
    if (!status.ok()) return status;
    if (MarkerAt(data, end)) marked.push_back(i);
    if (sections == 0) sections = SectionsFromMarkers(marked);
  }
  // The songs start after the three sound sections: a head cut inside them
  // has no song slots to count.
  if (count < kSoundSections * sections)
    return ArchiveFailure(ArchiveError::kPackedHeadShort, count,
                          kSoundSections * sections);
  archive.chunks.swap(chunks);
  archive.soundCount = sections;
  archive.rate = kPackedArchiveRate;
  return ArchiveStatus{};
}
