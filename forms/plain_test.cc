#include "forms/plain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

struct Block {
  size_t size;
  bool last;
  bool operator==(const Block& o) const {
    return size == o.size && last == o.last;
  }
};

constexpr size_t kBlock = kFileBlockSize;

}  // namespace

// The blocks a plain song of each size comes in, from memory in pieces of
// any size: whole Commands only, a Command a block's end cuts waits for the
// next, and the last 1 to 3 bytes are dropped as DecodePlain drops them.
TEST(PlainBlocksTest, HandsOutWholeCommandsAtEveryBoundary) {
  const struct {
    size_t size;
    std::vector<Block> blocks;
  } cases[] = {
      {0, {{0, true}}},
      {3, {{0, true}}},
      {kBlock - 1, {{kBlock - 4, true}}},
      {kBlock, {{kBlock, false}, {0, true}}},
      {kBlock + 2, {{kBlock, false}, {0, true}}},
      {kBlock + 5, {{kBlock, false}, {4, true}}},
      {2 * kBlock + 3, {{kBlock, false}, {kBlock, false}, {0, true}}},
  };
  for (size_t piece : {size_t{0}, size_t{4093}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " +
                   std::to_string(piece));
      Bytes file(c.size);
      for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 7);
      ByteSource source = MemorySource(file.data(), file.size(), piece);
      PlainBlocks blocks;
      ASSERT_TRUE(StartPlainBlocks(blocks, source));
      std::vector<Block> got;
      Bytes joined;
      bool last = false;
      while (!last) {
        const uint8_t* data;
        size_t size;
        ASSERT_TRUE(NextPlainBlock(blocks, data, size, last));
        got.push_back({size, last});
        joined.insert(joined.end(), data, data + size);
      }
      EXPECT_EQ(c.blocks, got);
      Song whole;
      Bytes copy = file;
      DecodePlain(copy, whole);
      EXPECT_EQ(whole.bytes, joined);
    }
  }
}
