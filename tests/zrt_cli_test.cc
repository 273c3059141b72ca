// End-to-end tests of the packed ZRT form through the built binary: the form
// and rate an input hands on, the size limit, malformed files, and round trips
// of the real songs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "forms/zrt.h"
#include "song/bytes.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// Two instants: 0x20 and 0x40 written, 7 ticks, then 0xB0.
const Bytes kPlain = {0x20, 0x01, 0, 0, 0x40, 0x3F, 7, 0, 0xB0, 0x32, 0, 0};
const Bytes kGroups = {2, 7, 0x20, 0x01, 0x40, 0x3F, 1, 0, 0xB0, 0x32};

const char kZrtRun[] =
    "Loading IMF song from in.imf\nWriting IMF song to out.imf (as ZRT file)\n";
const char kInvalid[] =
    "Loading IMF song from in.imf\nERROR: in.imf is not a valid ZRT file\n";

}  // namespace

TEST(ZrtCliTest, ZrtFilesAreReadAndWrittenWithTheirRate) {
  const Bytes whole = ZrtFile(560, kGroups);
  ExpectFileRuns({
      {"plain to ZRT",
       kPlain,
       {"/keepall", "/zrt", "700"},
       kZrtRun,
       0,
       ZrtFile(700, kGroups)},
      {"/zrt takes the low 16 bits of its rate",
       kPlain,
       {"/keepall", "/zrt", "-1"},
       kZrtRun,
       0,
       ZrtFile(65535, kGroups)},
      {"a ZRT input is written back as ZRT",
       ZrtFile(700, kGroups),
       {"/keepall"},
       kZrtRun,
       0,
       ZrtFile(700, kGroups)},
      {"rate 0 is written back as 560",
       ZrtFile(0, kGroups),
       {"/keepall"},
       kZrtRun,
       0,
       ZrtFile(560, kGroups)},
      {"the file's rate replaces the one of /zrt",
       ZrtFile(600, kGroups),
       {"/keepall", "/zrt", "700"},
       kZrtRun,
       0,
       ZrtFile(600, kGroups)},
      {"/convert retimes a ZRT input's rate with its delays",
       ZrtFile(700, kGroups),
       {"/keepall", "/convert", "700", "560"},
       "Loading IMF song from in.imf\nConverting IMF from 700 Hz to 560 Hz\n"
       "Writing IMF song to out.imf (as ZRT file)\n",
       0,
       ZrtFile(560, {2, 5, 0x20, 0x01, 0x40, 0x3F, 1, 0, 0xB0, 0x32})},
      {"/convert keeps the rate /zrt gave a plain input",
       kPlain,
       {"/keepall", "/zrt", "700", "/convert", "560", "700"},
       "Loading IMF song from in.imf\nConverting IMF from 560 Hz to 700 Hz\n"
       "Writing IMF song to out.imf (as ZRT file)\n",
       0,
       ZrtFile(700, {2, 8, 0x20, 0x01, 0x40, 0x3F, 1, 0, 0xB0, 0x32})},
      {"ZRT to plain",
       ZrtFile(700, kGroups),
       {"/keepall", "/nochunk"},
       "Loading IMF song from in.imf\nWriting IMF song to out.imf (as plain "
       "IMF data)\n",
       0,
       kPlain},
      {"ZRT to chunk",
       ZrtFile(700, kGroups),
       {"/keepall", "/chunk"},
       "Loading IMF song from in.imf\nWriting IMF song to out.imf (as AUDIOT "
       "chunk)\n",
       0,
       Join({{12, 0}, kPlain})},
      {"an empty song packs to its header",
       {},
       {"/keepall", "/zrt", "560"},
       kZrtRun,
       0,
       ZrtFile(560, {})},
      {"magic alone", {'Z', 'R', 'T', 0x1A}, {"/keepall"}, kInvalid, 1, {}},
      {"header cut short",
       {'Z', 'R', 'T', 0x1A, 0x30, 0x02, 0},
       {"/keepall"},
       kInvalid,
       1,
       {}},
      {"data cut short",
       Bytes(whole.begin(), whole.end() - 1),
       {"/keepall"},
       kInvalid,
       1,
       {}},
      {"group runs past the data length",
       Join({ZrtFile(560, {1, 0}), {0x20, 0x01}}),
       {"/keepall", "/zrt", "560"},
       kInvalid,
       1,
       {}},
  });
}

TEST(ZrtCliTest, TooLargeASongIsRefusedBeforeAnythingIsCreated) {
  // Zero-delay Commands pack 255 to a 512-byte group: 32636 of them need
  // 65528 bytes of data, one more than the largest file allows.
  TempDir dir;
  WriteFile(dir.File("big.imf"), Bytes(32636 * kCommandSize, 0));
  const Bytes oldOutput = {'o', 'l', 'd'};
  WriteFile(dir.File("old.zrt"), oldOutput);
  for (const char* out : {"new.zrt", "old.zrt"}) {
    SCOPED_TRACE(out);
    ToolResult result =
        RunTool({"big.imf", out, "/keepall", "/zrt", "560"}, dir.path());
    EXPECT_EQ(std::string(kBanner) +
                  "Loading IMF song from big.imf\nWriting IMF song to " + out +
                  " (as ZRT file)\nERROR: ZRT size exceeds 64k\n",
              result.out);
    EXPECT_EQ(1, result.status);
  }
  EXPECT_FALSE(FileExists(dir.File("new.zrt")));
  EXPECT_EQ(oldOutput, ReadFile(dir.File("old.zrt")));

  // One Command less fits, at 65526 bytes of data.
  WriteFile(dir.File("fits.imf"), Bytes(32635 * kCommandSize, 0));
  ASSERT_EQ(
      0, RunTool({"fits.imf", "new.zrt", "/keepall", "/zrt", "560"}, dir.path())
             .status);
  EXPECT_EQ(kZrtHeaderSize + 65526, ReadFile(dir.File("new.zrt")).size());
}

TEST(ZrtCliTest, EverySongSurvivesARoundTripExceptItsLastWait) {
  std::vector<std::string> songs = RealSongs();
  songs.push_back(DemoSong());
  TempDir dir;
  std::string packed = dir.File("song.zrt");
  std::string repacked = dir.File("again.zrt");
  std::string back = dir.File("back.imf");
  for (const std::string& path : songs) {
    SCOPED_TRACE(path);
    std::remove(packed.c_str());
    ToolResult result =
        RunTool({path, packed, "/zrt", "560", "/keepall"}, dir.path());
    std::string run = std::string(kBanner) + "Loading IMF song from " + path +
                      "\nWriting IMF song to " + packed + " (as ZRT file)\n";
    // Whether the song fits the form's 64 KiB, as the writer's own tests
    // check it to the byte.
    FileImage image;
    bool fits = EncodeZrt(Decoded(ReadFile(path)), image).ok();
    EXPECT_EQ(fits, result.status == 0);
    if (!fits) {
      EXPECT_EQ(run + "ERROR: ZRT size exceeds 64k\n", result.out);
      EXPECT_FALSE(FileExists(packed));
      continue;
    }
    EXPECT_EQ(run, result.out);
    Bytes file = ReadFile(packed);
    ASSERT_GE(file.size(), kZrtHeaderSize);
    EXPECT_EQ(560, ReadU16LE(file.data() + kZrtRateOffset));
    EXPECT_EQ(file.size() - kZrtHeaderSize,
              ReadU16LE(file.data() + kZrtLengthOffset));

    ASSERT_EQ(
        0, RunTool({packed, back, "/keepall", "/nochunk"}, dir.path()).status);
    Song unpacked;
    unpacked.bytes = ReadFile(back);
    EXPECT_EQ(DumpSong(WithoutLastWait(Decoded(ReadFile(path)))),
              DumpSong(unpacked));

    // Packing what was unpacked gives the same file again.
    ASSERT_EQ(0, RunTool({packed, repacked, "/keepall"}, dir.path()).status);
    EXPECT_EQ(file, ReadFile(repacked));
  }
  REQUIRE_REAL_SONGS();
}

// Holds whatever the removal passes do: a ZRT input leaves the default
// pipeline as ZRT at its own rate, with the Commands it would have as plain
// data.
TEST(ZrtCliTest, DefaultPipelineWritesAZrtInputBackAsZrt) {
  TempDir dir;
  std::string packed = dir.File("demo.zrt");
  ASSERT_EQ(0,
            RunTool({DemoSong(), packed, "/keepall", "/zrt", "700"}, dir.path())
                .status);
  ToolResult result = RunTool({packed, "crushed.zrt"}, dir.path());
  ASSERT_EQ(0, result.status) << result.out;
  EXPECT_EQ("Writing IMF song to crushed.zrt (as ZRT file)\n",
            result.out.substr(result.out.rfind("Writing")));
  ASSERT_EQ(0, RunTool({packed, "crushed.imf", "/nochunk"}, dir.path()).status);

  Bytes crushed = ReadFile(dir.File("crushed.zrt"));
  ASSERT_TRUE(HasZrtMagic(crushed.data(), crushed.size()));
  EXPECT_EQ(700, ReadU16LE(crushed.data() + kZrtRateOffset));
  Song plain;
  plain.bytes = ReadFile(dir.File("crushed.imf"));
  EXPECT_EQ(DumpSong(WithoutLastWait(plain)), DumpSong(Decoded(crushed)));
}

// The default pipeline on a ZRT input. The first cycle loses its
// first-voice write (0x20) and its overwritten 0x41; the second cycle only
// repeats values already held and merges into the first.
TEST(ZrtCliTest, ZrtInputIsCrushedAndWrittenBackAsZrt) {
  const Bytes input =
      ZrtFile(560, {4, 4, 0x20, 0x01, 0x41, 0x3F, 0x41, 0x10, 0x21, 0x01,  //
                    2, 3, 0x21, 0x01, 0x41, 0x10,                          //
                    1, 0, 0x22, 0x05});
  TempDir dir;
  WriteFile(dir.File("in.zrt"), input);
  ToolResult result = RunTool({"in.zrt", "out.zrt"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from in.zrt\n"
                "RemoveFirstVoice removed 4 bytes (1 commands).\n"
                "RemoveDummyCommands removed 4 bytes (1 commands).\n"
                "RemoveRedundantCommands removed 8 bytes (2 commands).\n"
                "Writing IMF song to out.zrt (as ZRT file)\n",
            result.out);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(ZrtFile(560, {2, 7, 0x21, 0x01, 0x41, 0x10, 1, 0, 0x22, 0x05}),
            ReadFile(dir.File("out.zrt")));
}
