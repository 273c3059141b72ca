// The real songs beside the repository, through the built binary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "forms/chunk.h"
#include "files/song_file.h"
#include "song/bytes.h"
#include "tests/run_tool.h"

namespace {


// The file as the tool writes it back in its own form: a chunk loses
// whatever follows its Commands.
Bytes WithoutTrailer(const Bytes& file) {
  if (!IsChunk(file.data(), file.size())) return file;
  size_t length = ReadU16LE(file.data());
  return Bytes(file.begin(), file.begin() + static_cast<long>(kChunkPrefixSize + length));
}

}  // namespace

TEST(RealSongsTest, KeepAllWritesEverySongBackUnchanged) {
  REQUIRE_REAL_SONGS();
  TempDir dir;
  for (const std::string& path : RealSongs()) {
    SCOPED_TRACE(path);
    Bytes input = ReadFile(path);
    std::string out = dir.File(BaseName(path));
    ToolResult result = RunTool({path, out, "/keepall"}, dir.path());
    ASSERT_EQ(0, result.status) << result.out;
    EXPECT_EQ(WithoutTrailer(input), ReadFile(out));
  }
}

TEST(RealSongsTest, PlainSongsGoToChunkAndBackUnlessTooLarge) {
  REQUIRE_REAL_SONGS();
  TempDir dir;
  for (const std::string& path : RealSongs()) {
    Bytes input = ReadFile(path);
    if (IsChunk(input.data(), input.size())) continue;
    SCOPED_TRACE(path);
    std::string chunk = dir.File("chunk.imf");
    std::string back = dir.File("back.imf");
    ToolResult result = RunTool({path, chunk, "/keepall", "/chunk"}, dir.path());
    if (input.size() > kMaxChunkLength) {
      EXPECT_EQ(1, result.status);
      EXPECT_NE(std::string::npos, result.out.find("ERROR: AUDIOT chunk size exceeds 64k: "));
      EXPECT_FALSE(FileExists(chunk));
      continue;
    }
    ASSERT_EQ(0, result.status) << result.out;
    ASSERT_EQ(0, RunTool({chunk, back, "/keepall", "/nochunk"}, dir.path()).status);
    EXPECT_EQ(input, ReadFile(back));
    unlink(chunk.c_str());
  }
}

TEST(RealSongsTest, ExampleSongIsWhatItsGeneratorWrites) {
  TempDir dir;
  std::string command = std::string(QB_DEMO_GENERATOR) + " " + dir.File("demo.imf");
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_EQ(ReadFile(DemoSong()), ReadFile(dir.File("demo.imf")));
}

// Where the shared folders are required (CI), a missing one fails here even
// before any test reads it; elsewhere this says which one is missing.
TEST(SharedFoldersTest, SongsAndCapturesAreFound) {
  REQUIRE_REAL_SONGS();
  REQUIRE_REAL_CAPTURES();
}
