#include "song/song_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/chunk.h"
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

TEST(SongFileTest, ChunkTestComparesPairSumsAndIgnoresACutPair) {
  // Behind a length, the second word of each pair is a delay: small.
  EXPECT_TRUE(IsChunk(Bytes{4, 0, 0x20, 0x01, 0x00, 0x00}.data(), 6));
  // Plain data read as pairs: delays land in the first word.
  EXPECT_FALSE(IsChunk(Bytes{4, 0, 0x05, 0x00, 0x20, 0x01}.data(), 6));
  // Equal sums are no.
  EXPECT_FALSE(IsChunk(Bytes{4, 0, 0x01, 0x00, 0x01, 0x00}.data(), 6));
  // A pair cut by the end of the file is not added, leaving both sums 0.
  EXPECT_FALSE(IsChunk(Bytes{4, 0, 0x20, 0x01, 0x00}.data(), 5));
  // Only the first 42 pairs count: a 43rd pair that would flip the answer.
  Bytes many = {0xAC, 0};
  for (int i = 0; i < 42; ++i) many.insert(many.end(), {0x01, 0, 0x00, 0});
  many.insert(many.end(), {0x00, 0, 0xFF, 0xFF});
  EXPECT_TRUE(IsChunk(many.data(), many.size()));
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
