#include "archives/packed_archive.h"

#include <algorithm>
#include <cstring>

#include "archives/archive_kind.h"
#include "archives/huffman.h"

namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kMarkerSize = sizeof kSectionMarker;
constexpr int kBitsPerByte = 8;
// Each expanded byte takes at least one coded bit, so chunks stored apart
// expand to at most this many bytes for each byte of the data; only a head
// that stores chunks over one another goes past it, and with a few
// thousand such entries a small file would take gigabytes.
constexpr size_t kMaxExpansion = kBitsPerByte;

// Decodes chunk `index`, stored at `offset`, into `out`, taking its
// expanded length from `budget`; `end` is set past its last coded byte.
ArchiveStatus DecodeChunkAt(const HuffmanDictionary& dict,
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
  uint16_t node = kHuffmanRoot;
  while (out.size() < length) {
    if (at == data.size())
      return ArchiveFailure(ArchiveError::kPackedChunkCutShort, index, length);
    uint8_t byte = data[at++];
    for (int bit = 0; bit < kBitsPerByte && out.size() < length; ++bit) {
      uint16_t child = dict.child[node][(byte >> bit) & 1];
      if (child < kFirstNodeChild) {
        out.push_back(static_cast<uint8_t>(child));
        node = kHuffmanRoot;
      } else if (static_cast<size_t>(child - kFirstNodeChild) < kHuffmanNodeCount) {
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

// Where a decoded chunk's coded bytes lie in the data: from its length word
// up to its last coded byte, a marker after it not included.
struct StoredSpan {
  size_t chunk;
  size_t start;
  size_t end;
};

ArchiveStatus CheckPackedSizes(const std::vector<uint8_t>& head,
                               const std::vector<uint8_t>& dictionary) {
  if (head.size() % kOffsetSize != 0 || head.size() < 2 * kOffsetSize)
    return ArchiveFailure(ArchiveError::kPackedHeadSize, head.size());
  if (dictionary.size() != kDictionarySize)
    return ArchiveFailure(ArchiveError::kPackedDictionarySize,
                          dictionary.size());
  return ArchiveStatus{};
}

// Decodes every chunk, noting where each decoded one is stored.
ArchiveStatus Unpack(const std::vector<uint8_t>& head,
                     const std::vector<uint8_t>& dictionary,
                     const std::vector<uint8_t>& data, AudioArchive& archive,
                     std::vector<StoredSpan>& spans) {
  ArchiveStatus status = CheckPackedSizes(head, dictionary);
  if (!status.ok()) return status;
  HuffmanDictionary dict = ReadDictionary(dictionary);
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
    status = DecodeChunkAt(dict, data, i, offsets[i], chunks[i], end, budget);
    if (!status.ok()) return status;
    spans.push_back(StoredSpan{i, offsets[i], end});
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

// A chunk as stored: its expanded length, then its coded bytes.
std::vector<uint8_t> EncodeChunk(const HuffmanCodes& codes,
                                 const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> stored(kLengthSize);
  WriteU32LE(stored.data(), static_cast<uint32_t>(chunk.size()));
  EncodeBytes(codes, chunk, stored);
  return stored;
}

// Whether the old dictionary codes every byte of the chunks that change;
// the chunks to code again are then those, else every decoded one.
bool KeepsDictionary(const HuffmanCodes& codes, const AudioArchive& was,
                     const AudioArchive& now) {
  for (size_t c = 0; c < now.chunks.size(); ++c)
    if (now.chunks[c] != was.chunks[c] && !CodesEvery(codes, now.chunks[c]))
      return false;
  return true;
}

HuffmanDictionary DictionaryFor(const AudioArchive& archive) {
  uint64_t counts[256] = {};
  for (const std::vector<uint8_t>& chunk : archive.chunks)
    CountBytes(chunk, counts);
  return BuildDictionary(counts);
}

// Where an old offset lands once each span of `spans` (in data order) has
// been replaced by `coded`: moved by the growth of every span before it, or
// kept inside the span it pointed into.
uint64_t MovedOffset(uint64_t offset, const std::vector<StoredSpan>& spans,
                     const std::vector<std::vector<uint8_t>>& coded) {
  int64_t moved = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    const StoredSpan& span = spans[k];
    size_t size = coded[k].size();
    if (offset > span.start && offset < span.end)
      return span.start + moved +
             std::min<uint64_t>(offset - span.start, size);
    if (offset < span.end) break;
    moved += static_cast<int64_t>(size) -
             static_cast<int64_t>(span.end - span.start);
  }
  return static_cast<uint64_t>(static_cast<int64_t>(offset) + moved);
}

}  // namespace

ArchiveStatus UnpackAudioArchive(const std::vector<uint8_t>& head,
                                 const std::vector<uint8_t>& dictionary,
                                 const std::vector<uint8_t>& data,
                                 AudioArchive& archive) {
  std::vector<StoredSpan> spans;
  return Unpack(head, dictionary, data, archive, spans);
}

namespace {

// The spans to replace, in data order, and their new bytes: every chunk
// that changed or, with a new dictionary, every decoded one.
ArchiveStatus CodeSpans(const AudioArchive& was, const AudioArchive& now,
                        const HuffmanCodes& codes, bool all,
                        std::vector<StoredSpan>& spans,
                        std::vector<std::vector<uint8_t>>& coded) {
  std::sort(spans.begin(), spans.end(),
            [](const StoredSpan& a, const StoredSpan& b) {
              return a.start < b.start;
            });
  std::vector<StoredSpan> kept;
  for (size_t k = 0; k < spans.size(); ++k) {
    const StoredSpan& span = spans[k];
    if (k > 0 && span.start < spans[k - 1].end)
      return ArchiveFailure(ArchiveError::kPackedChunksOverlap, span.chunk);
    if (!all && now.chunks[span.chunk] == was.chunks[span.chunk]) continue;
    kept.push_back(span);
    coded.push_back(EncodeChunk(codes, now.chunks[span.chunk]));
  }
  spans.swap(kept);
  return ArchiveStatus{};
}

// Whether `files` read back as `archive`: a head whose entries or markers
// lie among another chunk's bytes would not, once those bytes change.
ArchiveStatus CheckReadsBack(const ArchiveFiles& files,
                             const AudioArchive& archive) {
  AudioArchive back;
  std::vector<StoredSpan> spans;
  ArchiveStatus status =
      Unpack(files.head, files.dictionary, files.data, back, spans);
  if (status.ok() && back.soundCount == archive.soundCount &&
      back.chunks == archive.chunks)
    return status;
  size_t c = 0;
  while (c < back.chunks.size() && c < archive.chunks.size() &&
         back.chunks[c] == archive.chunks[c])
    ++c;
  return ArchiveFailure(ArchiveError::kPackedChunksOverlap, c);
}

// The old data with each span replaced by its new bytes.
std::vector<uint8_t> SplicedData(const std::vector<uint8_t>& data,
                                 const std::vector<StoredSpan>& spans,
                                 const std::vector<std::vector<uint8_t>>& coded) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    out.insert(out.end(), data.begin() + at, data.begin() + spans[k].start);
    out.insert(out.end(), coded[k].begin(), coded[k].end());
    at = spans[k].end;
  }
  out.insert(out.end(), data.begin() + at, data.end());
  return out;
}

}  // namespace

ArchiveStatus RepackAudioArchive(const AudioArchive& archive,
                                 const ArchiveFiles& old, ArchiveFiles& out) {
  AudioArchive was;
  std::vector<StoredSpan> spans;
  ArchiveStatus status = Unpack(old.head, old.dictionary, old.data, was, spans);
  if (!status.ok()) return status;
  HuffmanCodes codes = CodesOf(ReadDictionary(old.dictionary));
  bool keptDictionary = KeepsDictionary(codes, was, archive);
  HuffmanDictionary fresh;
  if (!keptDictionary) codes = CodesOf(fresh = DictionaryFor(archive));
  std::vector<std::vector<uint8_t>> coded;
  status = CodeSpans(was, archive, codes, !keptDictionary, spans, coded);
  if (!status.ok()) return status;
  std::vector<uint8_t> data = SplicedData(old.data, spans, coded);
  if (data.size() > kMaxArchiveData)
    return ArchiveFailure(ArchiveError::kArchiveTooLarge, data.size());
  out.dictionary = keptDictionary ? old.dictionary : WriteDictionary(fresh);
  out.head = old.head;
  for (size_t i = 0; i < out.head.size() / kOffsetSize; ++i) {
    uint8_t* entry = out.head.data() + i * kOffsetSize;
    WriteU32LE(entry, static_cast<uint32_t>(
                          MovedOffset(ReadU32LE(entry), spans, coded)));
  }
  out.data.swap(data);
  return CheckReadsBack(out, archive);
}

namespace {

ArchiveStatus UnpackPacked(const ArchiveFiles& files, AudioArchive& archive) {
  return UnpackAudioArchive(files.head, files.dictionary, files.data, archive);
}

// The markers follow the coded bytes, so unpacking has found the sections,
// or left them unknown.
ArchiveStatus KeepUnpackedSections(AudioArchive&) { return ArchiveStatus{}; }

}  // namespace

const ArchiveKind kPackedArchive = {
    ArchiveKindId::kPacked, "packed audio archive", "AUDIO", "AUDIOHHD",
    "AUDIODCT", false, kPackedArchiveRate, true, UnpackPacked,
    KeepUnpackedSections, RepackAudioArchive,
};
