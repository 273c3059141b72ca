// libFuzzer target: arbitrary bytes through the whole load path (every song
// form and every capture form) and every pass, with the options drawn from
// the input, checking the invariants that must hold for any song, and that
// the one walk over the song writes what the removal passes in turn do.
//
// Input layout: a 13-byte header of options, then the file content.
//   0      flags: 1 fixdro, 2 truncate, 4 convert, 8 keep first voice,
//          16 keep overwritten writes, 32 keep redundant writes, 64 an audio
//          archive, 128 a packed audio archive
//   1..4   startSample, u32 little-endian (taken modulo the song's length)
//   5..8   stopSample, u32 little-endian (likewise)
//   9..10  fromRate, u16 (0 becomes 1), also the rate a capture is imported at
//   11..12 toRate, u16 (0 becomes 1; at most 16 x fromRate)
// An archive's content is a u32 size, its header (or head) of that size, the
// 1024-byte dictionary when packed, then the data. Its first songs go
// through the passes and back into it, which must then read back as written.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archives/archive_kind.h"
#include "archives/audio_archive.h"
#include "archives/packed_archive.h"
#include "files/song_file.h"
#include "forms/zrt.h"
#include "passes/convert_rate.h"
#include "passes/fix_dro.h"
#include "passes/remove_in_one_walk.h"
#include "passes/truncate.h"
#include "song/song.h"

namespace {

constexpr size_t kHeaderSize = 13;
constexpr unsigned kMaxRateRatio = 16;
enum Flag { kFixDro = 1, kTruncate = 2, kConvert = 4, kKeepFirst = 8, kKeepDummy = 16,
            kKeepRedundant = 32, kArchive = 64, kPacked = 128 };
// The songs of one archive that go through the passes: enough to put each
// kind of slot back, few enough to keep a run quick.
constexpr size_t kArchiveSongsFuzzed = 4;

struct FuzzOptions {
  unsigned flags = 0;
  uint32_t start = 0, stop = 0;
  uint16_t fromRate = 1, toRate = 1;
};

FuzzOptions ReadOptions(const uint8_t* p) {
  FuzzOptions o;
  o.flags = p[0];
  o.start = ReadU32LE(p + 1);
  o.stop = ReadU32LE(p + 5);
  o.fromRate = ReadU16LE(p + 9);
  o.toRate = ReadU16LE(p + 11);
  if (o.fromRate == 0) o.fromRate = 1;
  if (o.toRate == 0) o.toRate = 1;
  // Larger ratios only add more fillers of the kind this one already makes,
  // and would slow every run down with songs grown thousandfold.
  if (o.toRate > kMaxRateRatio * o.fromRate) o.toRate = static_cast<uint16_t>(kMaxRateRatio * o.fromRate);
  return o;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Runs a removal pass and checks what every removal pass promises.
template <typename Pass>
void RunRemoval(Song& song, Pass pass, bool keepsLength) {
  size_t before = song.size();
  uint64_t ticks = SampleCount(song);
  size_t removed = pass(song);
  Check(song.size() % kCommandSize == 0, "size is a multiple of 4");
  Check(song.size() <= before, "a removal pass never grows the song");
  Check(removed == before - song.size(), "bytes removed are reported exactly");
  if (keepsLength) Check(SampleCount(song) == ticks, "length in ticks is kept");
}

void CheckZrtRoundTrip(const Song& song) {
  FileImage packed;
  if (!EncodeZrt(song, packed).ok()) return;  // too large to pack
  Song back;
  Check(DecodeZrt(packed.built, back).ok(), "a written ZRT file reads back");
  std::vector<uint8_t> want = song.bytes;
  if (!want.empty()) SetDelay(want.data() + want.size() - kCommandSize, 0);
  Check(back.bytes == want, "ZRT gives back the Commands but the last wait");
}

void CheckImport(const Song& song, const SongRead& read, uint16_t rate) {
  Check(song.size() >= kCommandSize && song.bytes[0] == kFillerRegister &&
            song.bytes[1] == 0,
        "an import opens with a write of 0 to register 0x00");
  Check(song.rate == rate,
        "an import keeps the rate it was timed at");
  Check(SampleCount(song) <= kMaxImportTicks,
        "an import is never longer than the limit");
  Check(song.CommandCount() >= read.capture.kept + 1,
        "every kept write is a Command");
}

void RunPasses(Song& song, const FuzzOptions& o) {
  if (o.flags & kFixDro) FixDro(song);
  uint64_t length = SampleCount(song);
  if ((o.flags & kTruncate) && length > 1) {
    uint32_t start = static_cast<uint32_t>(o.start % length);
    uint32_t stop = static_cast<uint32_t>(o.stop % length);
    if (start < stop) {
      Truncate(song, start, stop);
      Check(SampleCount(song) == stop - start, "a truncated song lasts stop - start");
    }
  }
  if (o.flags & kConvert) {
    ConvertRate(song, o.fromRate, o.toRate);
    Check(song.size() % kCommandSize == 0, "size is a multiple of 4");
  }
  // The one walk over the steps the flags leave on, in tiles of 1 to 64
  // Commands, against the passes in turn.
  RemovalSet steps = AllRemovals();
  if (o.flags & kKeepFirst) steps.reset(kRemoveFirstVoice);
  if (o.flags & kKeepDummy) steps.reset(kRemoveDummy);
  if (o.flags & kKeepRedundant) steps.reset(kRemoveRedundant);
  Song walked = song;
  RemovedBytes removed = RemoveInOneWalk(walked, steps, 1 + o.fromRate % 64);
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    size_t before = song.size();
    // Every step but the first voice's keeps the length in ticks.
    if (steps[i])
      RunRemoval(song, kRemovalSteps[i].remove, i != kRemoveFirstVoice);
    Check(removed[i] == before - song.size(),
          "one walk counts what each pass removes");
  }
  Check(walked.bytes == song.bytes,
        "one walk writes what the passes in turn do");
}

// Splits an archive's fuzz content into the files of `kind` and reads it.
bool ReadArchive(const uint8_t* data, size_t size, const ArchiveKind& kind,
                 ArchiveFiles& files, AudioArchive& archive) {
  if (size < kOffsetSize) return false;
  size_t headSize = std::min<size_t>(ReadU32LE(data), size - kOffsetSize);
  const uint8_t* at = data + kOffsetSize;
  const uint8_t* end = data + size;
  files.head.assign(at, at + headSize);
  at += headSize;
  if (kind.dictionaryStem != nullptr) {
    size_t dictSize = std::min<size_t>(kDictionarySize, end - at);
    files.dictionary.assign(at, at + dictSize);
    at += dictSize;
  }
  files.data.assign(at, end);
  return kind.unpack(files, archive).ok() &&
         kind.findSections(archive).ok() && archive.soundCount != 0;
}

// An archive packed and unpacked again is the same archive; a packed one
// may refuse a head that stores its chunks over one another.
void CheckPackRoundTrip(const AudioArchive& archive, const ArchiveFiles& base,
                        const ArchiveKind& kind) {
  ArchiveFiles packed;
  ArchiveStatus status = kind.pack(archive, base, packed);
  if (status.error == ArchiveError::kPackedChunksOverlap) return;
  Check(status.ok(), "an archive packs");
  AudioArchive back;
  Check(kind.unpack(packed, back).ok(), "a packed archive unpacks");
  Check(back.chunks == archive.chunks, "a packed archive keeps its chunks");
  Check(kind.findSections(back).ok() && back.soundCount == archive.soundCount,
        "a packed archive keeps its sections");
}

void FuzzArchive(const uint8_t* data, size_t size, const FuzzOptions& o) {
  const ArchiveKind& kind = o.flags & kPacked ? kPackedArchive : kPairArchive;
  AudioArchive archive;
  ArchiveFiles files;
  if (!ReadArchive(data, size, kind, files, archive)) return;
  if (!CheckSongChunks(archive).ok()) return;
  size_t first = FirstSongChunk(archive);
  size_t last = std::min(archive.chunks.size(), first + kArchiveSongsFuzzed);
  for (size_t c = first; c < last; ++c) {
    Song song;
    Check(ReadArchiveSong(archive, c, song).ok(), "a checked song chunk reads");
    Check(song.size() % kCommandSize == 0, "an archive's song is whole Commands");
    RunPasses(song, o);
    std::vector<std::vector<uint8_t>> before = archive.chunks;
    if (!PutArchiveSong(archive, c, song, "FUZZ").ok()) continue;
    before[c] = archive.chunks[c];
    Check(before == archive.chunks, "a song put in leaves every other chunk");
    Check(archive.chunks[c].size() <= kMaxSongChunk, "a song chunk fits");
    Song back;
    Check(ReadArchiveSong(archive, c, back).ok() && back.bytes == song.bytes,
          "a song put in an archive reads back");
  }
  CheckPackRoundTrip(archive, files, kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOptions options;
  if (size >= kHeaderSize) {
    options = ReadOptions(data);
    data += kHeaderSize;
    size -= kHeaderSize;
  }
  if (options.flags & (kArchive | kPacked)) {
    FuzzArchive(data, size, options);
    return 0;
  }
  std::vector<uint8_t> file(data, data + size);
  Song song;
  SongRead read;
  SongAsk ask;
  ask.importRate = options.fromRate;
  if (!DecodeSong(file, song, read, ask).ok()) return 0;
  Check(song.size() % kCommandSize == 0, "a loaded song is whole Commands");
  if (read.imported) CheckImport(song, read, ask.importRate);
  CheckZrtRoundTrip(song);
  RunPasses(song, options);
  CheckZrtRoundTrip(song);
  return 0;
}
