/*
 * Turns a header of offsets and its data into separate chunks in memory, finds the songs among
 * them, and reads, replaces and writes them back. SplitAudioArchive fills the chunks, then
 * FindSections derives soundCount from the markers. The song functions count from 3 * soundCount,
 * so they depend on that order. DescribeSongChunk is the one place where a song chunk is parsed
 * and checked; reading, naming and replacing go through it and work from the SongSlot it fills.
 * JoinAudioArchive rebuilds the offsets from the chunk sizes, and kPairArchive offers these steps
 * to callers that work through ArchiveKind.
 */
#include "archives/audio_archive.h"

#include <algorithm>
#include <cstring>

#include "archives/archive_kind.h"
#include "forms/chunk.h"
#include "song/ascii.h"

namespace {

constexpr size_t kMarkerSize = sizeof kSectionMarker;
constexpr size_t kMinEntries = 2;  // one chunk and the end
// The tag's last word, L + 2, ends it.
constexpr size_t kTagLengthOffset = kTagSize - 2;

bool EndsWithMarker(const std::vector<uint8_t>& chunk) {
  return chunk.size() >= kMarkerSize &&
         std::memcmp(chunk.data() + chunk.size() - kMarkerSize, kSectionMarker,
                     kMarkerSize) == 0;
}

// Whether the markers that a section count of `n` puts in place are there;
// `lacking` is then the first chunk without its marker.
bool MarkersInPlace(const AudioArchive& archive, size_t n, size_t& lacking) {
  // Needs n of at least 1. With n = 2 the chunks tested are 1 and 3, the lone marker being chunk
  // 5.
  lacking = n - 1;
  if (!EndsWithMarker(archive.chunks[lacking])) return false;
  lacking = 2 * n - 1;
  return EndsWithMarker(archive.chunks[lacking]);
}

// The tag's offset in the chunk of `slot`, a full tag for a placeholder too.
size_t TagOffset(const SongSlot& slot) {
  return kSongLengthSize + slot.length;
}

// The tag a placeholder becomes when it gets music: its first word back.
std::vector<uint8_t> PlaceholderTag(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> tag(kTagSize);
  WriteU16LE(tag.data(), kTagMark);
  // The chunk must be the 88-byte placeholder form: the 86 bytes after its length fill the tag
  // from offset 2 to its end.
  std::copy(chunk.begin() + kSongLengthSize, chunk.end(), tag.begin() + 2);
  return tag;
}

void SetTagName(uint8_t* tag, const std::string& name) {
  uint8_t* field = tag + kTagNameOffset;
  // Clearing the whole field first removes the rest of a longer old name, and copying at most 15
  // bytes leaves the last one NUL.
  std::memset(field, 0, kTagNameSize);
  std::memcpy(field, name.data(), std::min(name.size(), kTagNameSize - 1));
}

// The ticks of the longest opening of `song` that a chunk of
// `overhead` bytes beside its Commands holds, even after a truncation has
// added its one Command.
uint64_t TicksThatFit(const Song& song, size_t overhead) {
  // With a whole tag, overhead is 90: (65535 - 90) / 4 gives 16361 Commands, less the one kept
  // free, so the delays of the first 16360 are summed.
  size_t commands = (kMaxSongChunk - overhead) / kCommandSize - 1;
  uint64_t ticks = 0;
  for (size_t i = 0; i < commands && i < song.CommandCount(); ++i)
    ticks += DelayAt(song.bytes.data() + i * kCommandSize);
  return ticks;
}

}  // namespace

bool IsMarkerAlone(const std::vector<uint8_t>& chunk) {
  return chunk.size() == kMarkerSize && EndsWithMarker(chunk);
}

ArchiveStatus SplitAudioArchive(const std::vector<uint8_t>& head,
                                const std::vector<uint8_t>& data,
                                AudioArchive& archive) {
  if (head.size() % kOffsetSize != 0 || head.size() < kMinEntries * kOffsetSize)
    return ArchiveFailure(ArchiveError::kHeaderSize, head.size());
  size_t entries = head.size() / kOffsetSize;
  uint32_t previous = ReadU32LE(head.data());
  if (previous != 0) return ArchiveFailure(ArchiveError::kFirstOffset, previous);
  std::vector<std::vector<uint8_t>> chunks;
  chunks.reserve(entries - 1);
  // `previous` is the end of the chunk before. Both checks must come before the copy, which would
  // otherwise run backwards or past the data. Offsets 0, 4, 4, 10 give chunks of 4, 0 and 6 bytes.
  for (size_t i = 1; i < entries; ++i) {
    uint32_t offset = ReadU32LE(head.data() + i * kOffsetSize);
    if (offset < previous)
      return ArchiveFailure(ArchiveError::kOffsetFalls, i, offset, previous);
    if (offset > data.size())
      return ArchiveFailure(ArchiveError::kOffsetPastEnd, i, offset, data.size());
    chunks.emplace_back(data.begin() + previous, data.begin() + offset);
    previous = offset;
  }
  if (previous != data.size())
    return ArchiveFailure(ArchiveError::kDataPastEnd, previous, data.size());
  // Nothing in `archive` changes until every check has passed. The sections of the new chunks are
  // unknown, so soundCount goes back to 0 until FindSections runs.
  archive.chunks.swap(chunks);
  archive.soundCount = 0;
  archive.rate = kArchiveRate;
  return ArchiveStatus{};
}

ArchiveStatus FindSections(AudioArchive& archive) {
  archive.soundCount = 0;
  const auto& chunks = archive.chunks;
  // The first lone marker decides: found at chunk 5 it gives n = 2, while at chunk 4 it is
  // refused, as 5 chunks do not make three equal sections.
  auto alone = std::find_if(chunks.begin(), chunks.end(), IsMarkerAlone);
  if (alone == chunks.end()) return ArchiveFailure(ArchiveError::kNoMarkers);
  size_t i = static_cast<size_t>(alone - chunks.begin());
  // The last of three sections of n chunks each.
  if ((i + 1) % kSoundSections != 0)
    return ArchiveFailure(ArchiveError::kMarkersInconsistent, i, i);
  size_t n = (i + 1) / kSoundSections;
  size_t lacking;
  if (!MarkersInPlace(archive, n, lacking))
    return ArchiveFailure(ArchiveError::kMarkersInconsistent, i, lacking);
  archive.soundCount = n;
  return ArchiveStatus{};
}

// Gives 0 while soundCount is 0, so loops that start here then go through every chunk.
size_t FirstSongChunk(const AudioArchive& archive) {
  return kSoundSections * archive.soundCount;
}

size_t SongSlotCount(const AudioArchive& archive) {
  if (archive.soundCount == 0) return 0;
  return archive.chunks.size() - FirstSongChunk(archive);
}

// Stops at the first song chunk that fails, whether it is cut short or its length is not a whole
// number of Commands.
ArchiveStatus CheckSongChunks(const AudioArchive& archive) {
  SongSlot slot;
  for (size_t c = FirstSongChunk(archive); c < archive.chunks.size(); ++c) {
    ArchiveStatus status = DescribeSongChunk(archive, c, slot);
    if (!status.ok()) return status;
  }
  return ArchiveStatus{};
}

std::vector<size_t> ChunksNamed(const AudioArchive& archive,
                                const std::string& name) {
  std::vector<size_t> named;
  SongSlot slot;
  // A chunk that cannot be described is passed over rather than reported, and several chunks may
  // share a name.
  for (size_t c = FirstSongChunk(archive); c < archive.chunks.size(); ++c)
    if (DescribeSongChunk(archive, c, slot).ok() && slot.tagged &&
        EqualsIgnoringCase(slot.name.c_str(), name.c_str()))
      named.push_back(c);
  return named;
}

ArchiveStatus ResolvePick(const AudioArchive& archive, const SongPick& pick,
                          size_t& chunk) {
  if (pick.kind == SongPick::kSong) {
    if (SongSlotCount(archive) == 0)
      return ArchiveFailure(ArchiveError::kNoSongSlots);
    if (pick.number >= SongSlotCount(archive))
      return ArchiveFailure(ArchiveError::kNoSuchSong, pick.number,
                  SongSlotCount(archive));
    chunk = FirstSongChunk(archive) + pick.number;
    return ArchiveStatus{};
  }
  // Any kind other than kSong is taken as a chunk number. Without known sections, every chunk in
  // range is accepted, since sounds cannot be told from songs.
  if (pick.number >= archive.chunks.size())
    return ArchiveFailure(ArchiveError::kNoSuchChunk, pick.number, archive.chunks.size());
  if (archive.soundCount != 0 && pick.number < FirstSongChunk(archive))
    return ArchiveFailure(ArchiveError::kNotASongChunk, pick.number,
                FirstSongChunk(archive));
  chunk = pick.number;
  return ArchiveStatus{};
}

ArchiveStatus DescribeSongChunk(const AudioArchive& archive, size_t chunk,
                                SongSlot& slot) {
  const std::vector<uint8_t>& bytes = archive.chunks[chunk];
  slot = SongSlot{};
  slot.chunk = chunk;
  size_t present =
      bytes.size() > kSongLengthSize ? bytes.size() - kSongLengthSize : 0;
  slot.length = bytes.size() >= kSongLengthSize ? ReadU16LE(bytes.data()) : 0;
  // The size test is needed beside the length test: a chunk of 0 or 1 bytes has length and present
  // both 0, which the comparison alone would accept.
  if (bytes.size() < kSongLengthSize || slot.length > present)
    return ArchiveFailure(ArchiveError::kSongCutShort, chunk, slot.length, present);
  if (slot.length % kCommandSize != 0)
    return ArchiveFailure(ArchiveError::kSongLengthNotWhole, chunk, slot.length);
  slot.placeholder = slot.length == 0;
  size_t trailer = present - slot.length;
  const uint8_t* tag = bytes.data() + TagOffset(slot);
  if (slot.placeholder && trailer == kPlaceholderTagSize) {
    // The missing first word would lie where L is, so stepping back two bytes puts the name at its
    // usual offset in the tag, byte 2 of the chunk.
    tag -= kSongLengthSize;  // its first word is L
    slot.tagged = true;
  } else {
    // The size is compared first, so the mark is read only when a whole tag is there.
    slot.tagged = trailer == kTagSize && ReadU16LE(tag) == kTagMark;
  }
  if (slot.tagged) {
    const char* name = reinterpret_cast<const char*>(tag + kTagNameOffset);
    // A name that fills all 16 bytes without a NUL still ends at the field.
    slot.name.assign(name, strnlen(name, kTagNameSize));
  }
  return ArchiveStatus{};
}

ArchiveStatus ReadArchiveSong(const AudioArchive& archive, size_t chunk,
                              Song& song) {
  SongSlot slot;
  ArchiveStatus status = DescribeSongChunk(archive, chunk, slot);
  if (!status.ok()) return status;
  const std::vector<uint8_t>& bytes = archive.chunks[chunk];
  // Only L and its Commands are passed on, so the trailer cannot be taken for music.
  std::vector<uint8_t> file(bytes.begin(),
                            bytes.begin() + kSongLengthSize + slot.length);
  Song read;
  DecodeChunk(file, read);  // the length has been checked
  read.rate = archive.rate;
  song = std::move(read);
  return ArchiveStatus{};
}

std::vector<uint8_t> SongTrailer(const AudioArchive& archive,
                                 const SongSlot& slot) {
  const std::vector<uint8_t>& chunk = archive.chunks[slot.chunk];
  // Only a placeholder's own form lacks the tag's first word: an empty song
  // may also carry a whole tag.
  if (slot.placeholder && slot.tagged &&
      chunk.size() == kSongLengthSize + kPlaceholderTagSize)
    return PlaceholderTag(chunk);
  return std::vector<uint8_t>(chunk.begin() + TagOffset(slot), chunk.end());
}

// A tagged slot needs the full 88-byte trailer that SongTrailer returns, as the last word is
// written at offset 86.
void FitTrailer(std::vector<uint8_t>& trailer, const SongSlot& slot,
                size_t songBytes, const std::string& name) {
  if (!slot.tagged) return;
  WriteU16LE(trailer.data() + kTagLengthOffset,
             static_cast<uint16_t>(songBytes + kSongLengthSize));
  if (!name.empty()) SetTagName(trailer.data(), name);
}

ArchiveStatus PutArchiveSong(AudioArchive& archive, size_t chunk,
                             const Song& song, const std::string& name) {
  SongSlot slot;
  ArchiveStatus status = DescribeSongChunk(archive, chunk, slot);
  if (!status.ok()) return status;
  // An empty song leaves the placeholder untouched, and `name` is then ignored.
  if (slot.placeholder && song.size() == 0) return ArchiveStatus{};
  const std::vector<uint8_t>& old = archive.chunks[chunk];
  std::vector<uint8_t> trailer = SongTrailer(archive, slot);
  size_t overhead = kSongLengthSize + trailer.size();
  // Uses the trailer's size after a placeholder's tag is made whole, two bytes more than the chunk
  // held. This limit also keeps L and L + 2 within 16 bits.
  if (overhead + song.size() > kMaxSongChunk)
    return ArchiveFailure(ArchiveError::kSongTooLarge, overhead + song.size(),
                TicksThatFit(song, overhead), chunk, SampleCount(song));
  // Offsets are 32-bit: the data must stay within what they reach.
  uint64_t dataSize =
      ArchiveDataSize(archive) - old.size() + overhead + song.size();
  if (dataSize > kMaxArchiveData)
    return ArchiveFailure(ArchiveError::kArchiveTooLarge, dataSize);
  FitTrailer(trailer, slot, song.size(), name);
  std::vector<uint8_t> bytes(overhead + song.size());
  WriteU16LE(bytes.data(), static_cast<uint16_t>(song.size()));
  std::copy(song.bytes.begin(), song.bytes.end(),
            bytes.begin() + kSongLengthSize);
  std::copy(trailer.begin(), trailer.end(),
            bytes.begin() + kSongLengthSize + song.size());
  // The new chunk is built in full before it is swapped in, so each failure above leaves the old
  // one in place.
  archive.chunks[chunk].swap(bytes);
  return ArchiveStatus{};
}

uint64_t ArchiveDataSize(const AudioArchive& archive) {
  uint64_t size = 0;
  for (const std::vector<uint8_t>& chunk : archive.chunks) size += chunk.size();
  return size;
}

void JoinAudioArchive(const AudioArchive& archive, std::vector<uint8_t>& head,
                      std::vector<uint8_t>& data) {
  // One entry more than there are chunks; the first stays 0 and each later one is the data's size
  // after its chunk is added. The total must stay within kMaxArchiveData for the 32-bit cast to
  // hold it.
  head.assign((archive.chunks.size() + 1) * kOffsetSize, 0);
  data.clear();
  for (size_t i = 0; i < archive.chunks.size(); ++i) {
    data.insert(data.end(), archive.chunks[i].begin(), archive.chunks[i].end());
    WriteU32LE(head.data() + (i + 1) * kOffsetSize,
               static_cast<uint32_t>(data.size()));
  }
}

namespace {

ArchiveStatus UnpackPair(const ArchiveFiles& files, AudioArchive& archive) {
  return SplitAudioArchive(files.head, files.data, archive);
}

// The base files are not needed, since the chunks alone give the whole header and data;
// packed.dictionary is left as it was.
ArchiveStatus PackPair(const AudioArchive& archive, const ArchiveFiles&,
                       ArchiveFiles& packed) {
  JoinAudioArchive(archive, packed.head, packed.data);
  return ArchiveStatus{};
}

}  // namespace

// The values follow the order of ArchiveKind's members: nullptr is the absent dictionary, `true`
// is knownByName and `false` is headInExecutable.
const ArchiveKind kPairArchive = {
    ArchiveKindId::kPair, "audio archive", "AUDIOT", "AUDIOHED", nullptr,
    true, kArchiveRate, false, UnpackPair, FindSections, PackPair,
};
