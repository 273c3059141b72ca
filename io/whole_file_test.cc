#include "io/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "io/file_block.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// A file past one block reads whole; a missing one reads as empty, whatever
// the array held, since a pair's missing file counts as empty; a FIFO with
// no writer is refused at once rather than waited on.
TEST(WholeFileTest, ReadsRegularFilesOnly) {
  TempDir dir;
  const Bytes data = Repeat({1, 2, 3}, kFileBlockSize / 3 + 5);
  WriteFile(dir.File("data"), data);
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
  Bytes bytes = {9, 9};
  EXPECT_EQ(WholeFile::kRead, ReadWholeFile(dir.File("data").c_str(), bytes));
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(WholeFile::kMissing,
            ReadWholeFile(dir.File("missing").c_str(), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(WholeFile::kUnreadable,
            ReadWholeFile(dir.File("fifo").c_str(), bytes));
  EXPECT_EQ(WholeFile::kUnreadable, ReadWholeFile(dir.path().c_str(), bytes));
}

}  // namespace
