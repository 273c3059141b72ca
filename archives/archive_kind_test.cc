#include "archives/archive_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/archive_files.h"

namespace {

// The switches over ArchiveKindId and the list agree: each row sits at its
// id's line, and no two kinds share a data file's name.
TEST(ArchiveKinds, EachRowSitsAtItsIdAndIsComplete) {
  std::set<std::string> stems;
  for (size_t i = 0; i < kArchiveKindCount; ++i) {
    const ArchiveKind& kind = *kArchiveKinds[i];
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(i, static_cast<size_t>(kind.id));
    EXPECT_TRUE(stems.insert(kind.dataStem).second);
    EXPECT_NE(nullptr, kind.headStem);
    EXPECT_NE(0, kind.rate);
    EXPECT_NE(nullptr, kind.unpack);
    EXPECT_NE(nullptr, kind.findSections);
  }
}

// The pair's row gives back, unchanged, the files it was read from.
TEST(ArchiveKinds, ThePairPacksWhatItUnpacked) {
  ArchiveBytes pair = JoinChunks(SmallArchiveChunks());
  ArchiveFiles files{pair.head, {}, pair.data};
  AudioArchive archive;
  ASSERT_TRUE(kPairArchive.unpack(files, archive).ok());
  ASSERT_TRUE(kPairArchive.findSections(archive).ok());
  EXPECT_EQ(2u, archive.soundCount);
  ArchiveFiles packed;
  ASSERT_TRUE(kPairArchive.pack(archive, files, packed).ok());
  EXPECT_EQ(files.head, packed.head);
  EXPECT_EQ(files.data, packed.data);
}

}  // namespace
