#ifndef QUILLBARROW_ARCHIVES_AUDIO_ARCHIVE_H_
#define QUILLBARROW_ARCHIVES_AUDIO_ARCHIVE_H_

// The audio archive of Wolfenstein 3-D, Spear of Destiny, Blake Stone and
// the other games on their engine: a header file of offsets beside a data
// file of chunks.
//
// AUDIOHED.ext, nothing but little-endian u32 offsets into AUDIOT.ext:
//   one per chunk, then one more holding the end of the last chunk. Chunk i
//   is the bytes from entry i up to entry i + 1; equal neighbours make an
//   empty chunk. Rejected: a header whose size is not a multiple of 4 or that
//   holds fewer than two entries, a first entry other than 0, an entry below
//   the one before it or past the data's end, and a last entry short of the
//   data's end.
//
// The chunks fall in four sections, N PC-speaker sounds, N AdLib sounds, N
// digitized-sound slots, then the songs; nothing in the files gives N but the
// markers: the last chunk of the first two sections ends with "!ID!", and
// the last digitized slot (chunk 3N - 1) is those four bytes alone.
//
// Song chunk:
//   0      L    u16  bytes of Commands that follow
//   2      L bytes of Commands (the chunk form the tool reads anywhere)
//   2 + L  the tag, in every release of the games, 88 bytes:
//          u16 1, a 16-byte name (NUL-ended), a 64-byte source path, u16 DOS
//          time, u16 DOS date, u16 equal to L + 2
//          A placeholder, a slot with no music, is L = 0 and then the last
//          86 bytes of such a tag. A fan's song may carry another trailer,
//          or none; it is kept as it is.
// A song chunk whose L runs past the chunk is rejected. The games play
// their songs at 700 Hz.
//
// Chunks are held apart in memory, so that a song is replaced without
// moving the others; the packed form (packed_archive.h) decodes into the
// same record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/chunk.h"
#include "forms/file_form.h"
#include "song/song.h"

constexpr size_t kOffsetSize = 4;
constexpr uint8_t kSectionMarker[] = {'!', 'I', 'D', '!'};
constexpr size_t kSoundSections = 3;  // PC speaker, AdLib, digitized
constexpr size_t kSongLengthSize = kChunkPrefixSize;  // L, as a chunk file
constexpr size_t kTagSize = 88;
constexpr size_t kPlaceholderTagSize = kTagSize - 2;  // without its first word
constexpr uint16_t kTagMark = 1;
constexpr size_t kTagNameSize = 16;                // NUL-ended
constexpr size_t kTagNameOffset = 2;               // in the tag
constexpr size_t kMaxSongChunk = 65535;  // a chunk the games hold in one segment
constexpr uint64_t kMaxArchiveData = 0xFFFFFFFF;  // what a u32 offset reaches
constexpr uint16_t kArchiveRate = 700;

/// What an archive's bytes or files can show wrong: one value for each row
/// of archives/archive_errors.def, which also holds its message.
enum class ArchiveError {
  kNone,
#define ARCHIVE_ERROR(name, ...) name,
#include "archives/archive_errors.def"
#undef ARCHIVE_ERROR
  kCount,  // not an error: the number of them, kNone included
};

using ArchiveStatus = Status<ArchiveError>;

inline ArchiveStatus ArchiveFailure(ArchiveError error, uint64_t first = 0,
                                    uint64_t second = 0, uint64_t third = 0,
                                    uint64_t fourth = 0) {
  return ArchiveStatus{error, first, second, third, fourth};
}

struct AudioArchive {
  std::vector<std::vector<uint8_t>> chunks;
  size_t soundCount = 0;  // N; 0 until the markers have given it
  uint16_t rate = kArchiveRate;
};

/// Which song a run means: by number, by chunk, by its tag's name, or
/// every song with music.
struct SongPick {
  enum Kind { kNone, kSong, kChunk, kName, kAll } kind = kNone;
  uint32_t number = 0;
  std::string name{};  // kName: matched without regard to case
};

/// What a song chunk holds besides its Commands.
struct SongSlot {
  size_t chunk = 0;
  size_t length = 0;        // L
  bool placeholder = false;  // L = 0
  bool tagged = false;       // a tag, or a placeholder's part of one, follows
  std::string name;          // the tag's name; "" without a tag
};

/// Splits `data` into chunks at the offsets in `head`, after checking them.
ArchiveStatus SplitAudioArchive(const std::vector<uint8_t>& head,
                                const std::vector<uint8_t>& data,
                                AudioArchive& archive);

/// Whether `chunk` is the four bytes "!ID!" alone, as the last digitized
/// slot is.
bool IsMarkerAlone(const std::vector<uint8_t>& chunk);

/// Sets archive.soundCount from the markers. Fails with kNoMarkers or
/// kMarkersInconsistent, leaving it 0.
ArchiveStatus FindSections(AudioArchive& archive);

size_t FirstSongChunk(const AudioArchive& archive);
size_t SongSlotCount(const AudioArchive& archive);

/// Checks every song chunk (kSongCutShort) once the sections are known.
ArchiveStatus CheckSongChunks(const AudioArchive& archive);

/// The song chunks whose tag's name is `name`, in any case.
std::vector<size_t> ChunksNamed(const AudioArchive& archive,
                                const std::string& name);

/// The chunk `pick` names (kSong or kChunk): kNoSongSlots, kNoSuchSong,
/// kNoSuchChunk or, where the sections are known, kNotASongChunk. A name
/// is resolved first, with ChunksNamed.
ArchiveStatus ResolvePick(const AudioArchive& archive, const SongPick& pick,
                          size_t& chunk);

/// Reads what the song chunk `chunk` holds; fails with kSongCutShort.
ArchiveStatus DescribeSongChunk(const AudioArchive& archive, size_t chunk,
                                SongSlot& slot);

/// Makes the Commands of the song chunk `chunk` the song's, at the
/// archive's rate; the trailer is dropped. On failure the song is untouched.
ArchiveStatus ReadArchiveSong(const AudioArchive& archive, size_t chunk,
                              Song& song);

/// What follows the Commands of the song chunk `slot` describes: its tag
/// (a placeholder's given back its first word), another trailer, or nothing.
std::vector<uint8_t> SongTrailer(const AudioArchive& archive,
                                 const SongSlot& slot);

/// Makes `trailer`, the slot's, follow a song of `songBytes` bytes: a tag's
/// last word becomes L + 2 and, when `name` is not empty, its name field
/// takes at most the first 15 characters of it; another trailer stays as it
/// is.
void FitTrailer(std::vector<uint8_t>& trailer, const SongSlot& slot,
                size_t songBytes, const std::string& name);

/// Replaces the song chunk `chunk` with `song`: its tag is kept, with its
/// last word set to L + 2 and, when `name` is not empty, its name field set
/// to at most its first 15 characters; a placeholder gets back the first
/// word of its tag, but stays as it is for an empty song; another trailer is
/// kept as it is. Fails with kSongTooLarge, with
/// the ticks of the song's longest opening that would fit, leaving the
/// archive untouched.
ArchiveStatus PutArchiveSong(AudioArchive& archive, size_t chunk,
                             const Song& song, const std::string& name);

/// The bytes of all the chunks: the data file's size.
uint64_t ArchiveDataSize(const AudioArchive& archive);

/// The header and the data of `archive`, as the games read them.
void JoinAudioArchive(const AudioArchive& archive, std::vector<uint8_t>& head,
                      std::vector<uint8_t>& data);

#endif  // QUILLBARROW_ARCHIVES_AUDIO_ARCHIVE_H_
