#include "files/song_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/chunk.h"
#include "tests/capture_files.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

struct DecodeCase {
  const char* name;
  Bytes file;
  FormError error;
  SongFormat found;
  Bytes song;  // the Commands expected after decoding
};

}  // namespace

TEST(SongFileTest, DecodesEachForm) {
  const DecodeCase cases[] = {
      {"empty file", {}, FormError::kNone, FormatPlain, {}},
      {"one byte", {0x08}, FormError::kNone, FormatPlain, {}},
      {"10 bytes, not a chunk", {0, 0, 0, 0, 0x20, 1, 5, 0, 0x40, 2}, FormError::kNone,
       FormatPlain, {0, 0, 0, 0, 0x20, 1, 5, 0}},
      {"first word not a multiple of 4", {0x06, 0, 0x20, 1, 0, 0, 0x40, 2},
       FormError::kNone, FormatPlain, {0x06, 0, 0x20, 1, 0, 0, 0x40, 2}},
      {"chunk", {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0}, FormError::kNone, FormatChunk,
       {0x20, 1, 0, 0, 0x40, 0x3F, 3, 0}},
      {"chunk with trailing bytes", {4, 0, 0x20, 1, 0, 0, 0xAA, 0xBB, 0xCC},
       FormError::kNone, FormatChunk, {0x20, 1, 0, 0}},
      {"chunk cut short by one byte", {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3},
       FormError::kNone, FormatChunk, {0x20, 1, 0, 0, 0x40, 0x3F, 3, 0}},
      {"chunk cut short by two bytes", {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F},
       FormError::kNone, FormatChunk, {0x20, 1, 0, 0, 0x40, 0x3F, 0, 0}},
      {"chunk cut short by three bytes", {8, 0, 0x20, 1, 1, 0, 0x40},
       FormError::kChunkCutShort, FormatChunk, {}},
      {"ZRT before the chunk guess", ZrtFile(700, {1, 5, 0x20, 0x01}),
       FormError::kNone, FormatZrt, {0x20, 0x01, 5, 0}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.file;
    Song song;
    SongRead read;
    FormStatus status = DecodeSong(file, song, read);
    EXPECT_EQ(c.error, status.error);
    EXPECT_EQ(c.found, read.found);
    EXPECT_EQ(c.song, song.bytes);
    if (c.error == FormError::kChunkCutShort) {
      EXPECT_EQ(8u, status.first);   // the chunk's length
      EXPECT_EQ(5u, status.second);  // the bytes after it
    }
  }
}

namespace {

// A chunk length of `pairs` pairs, then `pairs` pairs of words.
Bytes PairsBehindALength(
    const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Bytes file(kChunkPrefixSize);
  WriteU16LE(file.data(), static_cast<uint16_t>(pairs.size() * kCommandSize));
  for (const auto& pair : pairs) {
    uint8_t words[4];
    WriteU16LE(words, pair.first);
    WriteU16LE(words + 2, pair.second);
    file.insert(file.end(), words, words + sizeof words);
  }
  return file;
}

}  // namespace

TEST(SongFileTest, ChunkTestComparesPairSumsAndIgnoresACutPair) {
  // Exactly 42 pairs count: 41 even ones, a 42nd that decides, and a 43rd
  // that would decide the other way.
  std::vector<std::pair<uint16_t, uint16_t>> pairs(41, {0, 0});
  pairs.push_back({1, 0});
  pairs.push_back({0, 0xFFFF});
  const struct {
    const char* name;
    Bytes file;
    bool chunk;
  } cases[] = {
      // Behind a length, the second word of each pair is a delay: small.
      {"delays small", {4, 0, 0x20, 0x01, 0x00, 0x00}, true},
      // Plain data read as pairs: delays land in the first word.
      {"delays in the first word", {4, 0, 0x05, 0x00, 0x20, 0x01}, false},
      {"equal sums are no", {4, 0, 0x01, 0x00, 0x01, 0x00}, false},
      // A pair cut by the end of the file is not added, leaving both sums 0.
      {"cut pair", {4, 0, 0x20, 0x01, 0x00}, false},
      {"the 42nd pair decides", PairsBehindALength(pairs), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.chunk, IsChunk(c.file.data(), c.file.size()));
  }
}

// Files are read in blocks of 1 MiB: one of several blocks and a part must
// come in whole, its trailing partial Command dropped.
TEST(SongFileTest, LoadsAFileOfSeveralReadBlocks) {
  TempDir dir;
  Bytes file((size_t{5} << 19) + 3);  // 2.5 MiB and 3 bytes
  for (size_t i = 0; i < file.size(); ++i)
    file[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  file[0] = 0;  // a first word of 0 is never a chunk length
  WriteFile(dir.File("big.imf"), file);
  Song song;
  SongRead read;
  ASSERT_EQ(0, LoadSong(song, read, dir.File("big.imf").c_str()));
  EXPECT_EQ(FormatPlain, read.found);
  file.resize(file.size() - 3);
  EXPECT_TRUE(song.bytes == file);
}

namespace {

// A small capture of `form` that imports: the switch has no default, so a
// new CaptureForm does not build here until it has a sample, and then fails
// the test below until kReadForms reads it. Past the last form, nothing.
Bytes CaptureOfForm(CaptureForm form) {
  Vgm vgm;
  vgm.data = {0x5A, 0x20, 0x01, 0x62, 0x66};
  Dro2 dro;
  dro.pairs = {0, 0x01, 3, 9};
  switch (form) {
    case CaptureForm::kDro:
      return Dro2File(dro);
    case CaptureForm::kRaw:
      return RawFile(0x1000, {0x01, 0x20, 0x10, 0x00});
    case CaptureForm::kVgm:
      return VgmFile(vgm);
    case CaptureForm::kVgz:
      return Gzip(VgmFile(vgm));
    case CaptureForm::kMidi:  // no note: its one write enables the waveforms
      return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
              'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
  }
  return {};
}

}  // namespace

TEST(SongFileTest, ReadsEveryCaptureFormAsItself) {
  int forms = 0;
  for (Bytes file; !(file = CaptureOfForm(static_cast<CaptureForm>(forms)))
                       .empty();
       ++forms) {
    SCOPED_TRACE(forms);
    Song song;
    SongRead read;
    ASSERT_TRUE(DecodeSong(file, song, read).ok());
    EXPECT_TRUE(read.imported);
    EXPECT_EQ(static_cast<CaptureForm>(forms), read.capture.form);
    EXPECT_EQ(1u, read.capture.kept);
  }
  EXPECT_EQ(5, forms);
}
