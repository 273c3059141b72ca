#include "tests/archive_files.h"

#include <cstring>

#include "archives/audio_archive.h"
#include "archives/packed_archive.h"
#include "archives/huffman.h"
#include "tests/run_tool.h"

namespace {

const Bytes kMarker(kSectionMarker, kSectionMarker + sizeof kSectionMarker);

// The last 86 bytes of a tag: name, source path, DOS time and date, L + 2.
Bytes TagTail(const std::string& name, uint16_t length) {
  // `name` has to fit in kTagNameSize, or the source path copied next overwrites its end. Bytes
  // that neither of them fills stay zero.
  Bytes tail(kPlaceholderTagSize, 0);
  std::memcpy(tail.data(), name.data(), name.size());
  std::string source = "\\sound\\" + name + ".IMF";
  std::memcpy(tail.data() + kTagNameSize, source.data(), source.size());
  WriteU16LE(tail.data() + kPlaceholderTagSize - 2,
             static_cast<uint16_t>(length + kSongLengthSize));
  return tail;
}

Bytes LengthWord(size_t length) {
  Bytes word(kSongLengthSize);
  WriteU16LE(word.data(), static_cast<uint16_t>(length));
  return word;
}

}  // namespace

ArchiveBytes JoinChunks(const std::vector<Bytes>& chunks) {
  ArchiveBytes pair;
  // The header opens with offset 0 and each chunk adds its end: chunks of 3 and 0 bytes give 0, 3,
  // 3, one offset more than there are chunks.
  pair.head.resize(kOffsetSize);
  for (const Bytes& chunk : chunks) {
    pair.data.insert(pair.data.end(), chunk.begin(), chunk.end());
    pair.head.resize(pair.head.size() + kOffsetSize);
    WriteU32LE(pair.head.data() + pair.head.size() - kOffsetSize,
               static_cast<uint32_t>(pair.data.size()));
  }
  return pair;
}

Bytes SongChunk(const Bytes& commands, const std::string& name) {
  return Join<uint8_t>({ChunkFile(commands), LengthWord(kTagMark),
                        TagTail(name, static_cast<uint16_t>(commands.size()))});
}

Bytes PlaceholderChunk(const std::string& name, uint16_t length) {
  return Join<uint8_t>({LengthWord(0), TagTail(name, length)});
}

Bytes FirstSongCommands() {
  // A note on the second channel, with a write to the first to be dropped.
  return CommandBytes({{0, 0, 0},
                       {0x20, 0x01, 0},
                       {0xA1, 0x44, 0},
                       {0xB1, 0x32, 10},
                       {0xB1, 0x12, 5},
                       {0xB1, 0x12, 7}});
}

Bytes LastSongCommands() {
  return CommandBytes({{0, 0, 1}, {0xA2, 0x10, 0}, {0xB2, 0x31, 20}});
}

// The second sound of each kind ends in the marker; in the third kind the sounds are empty, so
// that chunk is the marker alone.
std::vector<Bytes> SmallArchiveChunks() {
  return {Bytes{1, 2, 3},
          Join<uint8_t>({Bytes{4, 5}, kMarker}),
          Bytes{6, 7, 8, 9},
          Join<uint8_t>({Bytes{10}, kMarker}),
          Bytes{},
          kMarker,
          SongChunk(FirstSongCommands(), "FIRST"),
          PlaceholderChunk("MISSING", 400),
          SongChunk(LastSongCommands(), "LAST")};
}

void WritePair(const std::string& dir, const ArchiveBytes& pair) {
  WriteFile(dir + "/AUDIOHED.TST", pair.head);
  WriteFile(dir + "/AUDIOT.TST", pair.data);
}

// A dictionary whose code is the identity: each byte's own bits, lowest
// first, lead from node 254 to it.
Bytes IdentityDictionary() {
  Bytes dict(kDictionarySize, 0);
  auto node = [](int depth, int prefix) { return 254 - ((1 << depth) - 1 + prefix); };
  for (int depth = 0; depth < 8; ++depth) {
    for (int prefix = 0; prefix < (1 << depth); ++prefix) {
      for (int bit = 0; bit < 2; ++bit) {
        int child = depth == 7 ? (prefix | bit << 7)
                               : 256 + node(depth + 1, prefix | bit << depth);
        WriteU16LE(dict.data() + node(depth, prefix) * 4 + bit * 2,
                   static_cast<uint16_t>(child));
      }
    }
  }
  return dict;
}

Bytes PackedChunk(const Bytes& expanded, bool marked) {
  Bytes stored(4);
  WriteU32LE(stored.data(), static_cast<uint32_t>(expanded.size()));
  stored.insert(stored.end(), expanded.begin(), expanded.end());
  if (marked) stored.insert(stored.end(), kSectionMarker, kSectionMarker + 4);
  return stored;
}

// One sound of each kind, then two songs; the digitized slot's entry lies
// inside the music, and a last entry of 0 follows the end.
ArchiveFiles SmallPacked() {
  Bytes song0 = Join<uint8_t>({Bytes{8, 0}, CommandBytes({{0, 0, 0}, {0xB2, 0x31, 20}})});
  Bytes song1 = Join<uint8_t>({Bytes{4, 0}, CommandBytes({{0xA2, 0x10, 7}})});
  std::vector<Bytes> stored = {PackedChunk({1, 2, 3}, true), PackedChunk({9, 9}, true),
                               PackedChunk(song0, false), PackedChunk(song1, false)};
  ArchiveFiles files;
  std::vector<uint32_t> at;
  for (const Bytes& s : stored) {
    at.push_back(static_cast<uint32_t>(files.data.size()));
    files.data.insert(files.data.end(), s.begin(), s.end());
  }
  // Chunks 0 to 4; the digitized slot, chunk 2, points inside the last song.
  for (uint32_t o : {at[0], at[1], at[3] + 2, at[2], at[3],
                     static_cast<uint32_t>(files.data.size()), 0u}) {
    files.head.resize(files.head.size() + 4);
    WriteU32LE(files.head.data() + files.head.size() - 4, o);
  }
  files.dictionary = IdentityDictionary();
  return files;
}

namespace {

// A packed chunk: its length, then its bytes coded with `codes`.
void PutPacked(const HuffmanCodes& codes, const Bytes& chunk, Bytes& data) {
  size_t at = data.size();
  data.resize(at + kOffsetSize);
  WriteU32LE(data.data() + at, static_cast<uint32_t>(chunk.size()));
  EncodeBytes(codes, chunk, data);
}

}  // namespace

ArchiveFiles SmallPackedFiles() {
  std::vector<Bytes> chunks = SmallArchiveChunks();
  const size_t n = 2;  // the sections' size
  // The markers follow the coded bytes, and the digitized slots are empty.
  for (size_t c : {n - 1, 2 * n - 1}) chunks[c].resize(chunks[c].size() - 4);
  chunks[3 * n - 1].clear();
  // No byte 0x10 anywhere, so that the crushed first song's new length
  // (16 bytes) needs a new dictionary.
  chunks[8] = SongChunk(CommandBytes({{0, 0, 1}, {0xA2, 0x11, 0}, {0xB2, 0x31, 20}}),
                        "LAST");
  uint64_t counts[256] = {};
  for (const Bytes& chunk : chunks) CountBytes(chunk, counts);
  ArchiveFiles files;
  files.dictionary = WriteDictionary(BuildDictionary(counts));
  HuffmanCodes codes = CodesOf(BuildDictionary(counts));
  for (size_t c = 0; c < chunks.size(); ++c) {
    files.head.resize(files.head.size() + kOffsetSize);
    WriteU32LE(files.head.data() + c * kOffsetSize,
               static_cast<uint32_t>(files.data.size()));
    if (chunks[c].empty()) continue;
    PutPacked(codes, chunks[c], files.data);
    if (c == n - 1 || c == 2 * n - 1)
      files.data.insert(files.data.end(), kMarker.begin(), kMarker.end());
  }
  files.head.resize(files.head.size() + kOffsetSize);
  WriteU32LE(files.head.data() + chunks.size() * kOffsetSize,
             static_cast<uint32_t>(files.data.size()));
  return files;
}

void WritePacked(const std::string& dir, const ArchiveFiles& files) {
  WriteFile(dir + "/AUDIOHHD.TST", files.head);
  WriteFile(dir + "/AUDIODCT.TST", files.dictionary);
  WriteFile(dir + "/AUDIO.TST", files.data);
}
