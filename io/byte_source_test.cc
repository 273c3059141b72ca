#include "io/byte_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/file_block.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// What the source gives in reads of `size` bytes, until a short read.
std::vector<size_t> ReadSizes(ByteSource& source, size_t size, Bytes& all) {
  std::vector<size_t> sizes;
  Bytes buffer(size);
  size_t got;
  do {
    EXPECT_TRUE(ReadFromSource(source, buffer.data(), size, got));
    sizes.push_back(got);
    all.insert(all.end(), buffer.begin(),
               buffer.begin() + static_cast<long>(got));
  } while (got == size);
  return sizes;
}

}  // namespace

// Memory in pieces reads as a file does: only the last read is short, so a
// reader of blocks sees the same blocks from either.
TEST(ByteSourceTest, MemoryInPiecesReadsAsAFileDoes) {
  const Bytes data = Repeat({1, 2, 3, 4, 5, 6, 7}, 1000);  // 7000 bytes
  TempDir dir;
  WriteFile(dir.File("data"), data);
  for (size_t piece :
       {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, size_t{7000}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    ByteSource memory = MemorySource(data.data(), data.size(), piece);
    EXPECT_TRUE(IsRegularSource(memory));
    EXPECT_EQ(data.size(), KnownSize(memory));
    Bytes read;
    EXPECT_EQ((std::vector<size_t>{4096, 2904}), ReadSizes(memory, 4096, read));
    EXPECT_EQ(data, read);
  }
  ByteSource file;
  ASSERT_TRUE(OpenFileSource(file, dir.File("data").c_str()));
  EXPECT_TRUE(IsRegularSource(file));
  EXPECT_EQ(data.size(), KnownSize(file));
  Bytes read;
  EXPECT_EQ((std::vector<size_t>{4096, 2904}), ReadSizes(file, 4096, read));
  EXPECT_EQ(data, read);
  CloseSource(file);
}

TEST(ByteSourceTest, ReadsTheRestWholeAndTellsWhatItCannotOpenOrSize) {
  const Bytes data = Repeat({9, 8, 7}, kFileBlockSize / 3 + 5);  // past a block
  ByteSource memory = MemorySource(data.data(), data.size(), 1000);
  Bytes start(10);
  size_t got;
  ASSERT_TRUE(ReadFromSource(memory, start.data(), start.size(), got));
  Bytes rest = start;
  ASSERT_EQ(ReadEnd::kWhole, ReadRest(memory, rest, data.size()));
  EXPECT_EQ(data, rest);
  // One byte past the limit is refused; the limit itself is not.
  ByteSource again = MemorySource(data.data(), data.size(), 1000);
  Bytes cut;
  EXPECT_EQ(ReadEnd::kTooLong, ReadRest(again, cut, data.size() - 1));
  ASSERT_TRUE(RewindSource(again));
  cut.clear();
  EXPECT_EQ(ReadEnd::kWhole, ReadRest(again, cut, data.size()));
  EXPECT_EQ(data, cut);

  ByteSource none;
  EXPECT_FALSE(OpenFileSource(none, "no-such-folder/no-such-file"));
  ByteSource folder;
  ASSERT_TRUE(OpenFileSource(folder, "."));
  EXPECT_FALSE(IsRegularSource(folder));
  EXPECT_EQ(0u, KnownSize(folder));
  Bytes nothing;
  // A folder cannot be read.
  EXPECT_EQ(ReadEnd::kFailed, ReadRest(folder, nothing, kFileBlockSize));
  CloseSource(folder);
}
