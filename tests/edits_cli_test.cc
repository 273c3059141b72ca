// End-to-end tests of "/fixdro", "/truncate" and "/convert" through the built
// binary. Every run keeps all writes ("/keepall") so that only these passes
// shape the output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/song_file.h"
#include "passes/convert_rate.h"
#include "passes/fix_dro.h"
#include "passes/truncate.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// The song the tool would load from `path`.
Song Loaded(const std::string& path) {
  Song song;
  SongRead read;
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that returns
  // void. A failed load is recorded with its path, and the caller still gets a Song.
  EXPECT_EQ(0, LoadSong(song, read, path.c_str())) << path;
  return song;
}

// The commands start at ticks 0, 10 and 15 and the waits add up to 20, the length the refusals
// below quote.
const std::vector<Command> kSong = {{0x20, 0x01, 10}, {0x40, 0x02, 5}, {0x60, 0x03, 5}};

struct RangeCase {
  const char* name;
  Bytes input;
  // Kept as text because they go onto the command line unchanged, which lets a case pass "-1".
  std::string start, stop;
  std::string out;  // after the banner and the loading line
};

}  // namespace

TEST(EditsCliTest, TruncationRangesOutsideTheSongAreRefused) {
  // Both texts stop just before the number, so each case appends the length it expects.
  const std::string startError =
      "ERROR: <startSample> is out of range (song length is only ";
  const std::string stopError = "ERROR: <stopSample> is out of range (song length is only ";
  // Both ends must lie below the length: with 20 samples, 20 is refused as a start and as a stop.
  // The start is reported first, so 25 to 30, wrong at both ends, names only <startSample>.
  const RangeCase cases[] = {
      {"empty song", {}, "0", "5", startError + "0 samples)\n"},
      {"no wait in the song", PlainFile({{0x20, 0x01, 0}}), "0", "1",
       startError + "0 samples)\n"},
      {"start at the length", PlainFile(kSong), "20", "21", startError + "20 samples)\n"},
      {"start past the length", PlainFile(kSong), "25", "30", startError + "20 samples)\n"},
      {"stop at the length", PlainFile(kSong), "5", "20", stopError + "20 samples)\n"},
      {"stop past the length", PlainFile(kSong), "0", "-1", stopError + "20 samples)\n"},
  };
  for (const RangeCase& c : cases)
    ExpectRun({c.name,
               c.input,
               {"out.imf", "/keepall", "/truncate", c.start, c.stop},
               "Loading IMF song from in.imf\n" + c.out,
               1,
               "out.imf",
               {}});
}

TEST(EditsCliTest, TruncationRangeIsCheckedAgainstTheUnwrappedLength) {
  // 2^32 + 10 ticks: a 32-bit length would wrap to 10 and refuse the range.
  std::vector<Command> commands(65536, Command{0x20, 0x01, 65535});
  commands.push_back(Command{0x40, 0x02, 10});
  commands.push_back(Command{0x60, 0x03, 0});
  TempDir dir;
  WriteFile(dir.File("in.imf"), PlainFile(commands));
  ToolResult result =
      RunTool({"in.imf", "out.imf", "/keepall", "/truncate", "20", "30"}, dir.path());
  EXPECT_EQ(kBanner + std::string("Loading IMF song from in.imf\n"
                                  "Truncating IMF, keeping samples from 20 until 30 \n"
                                  "Writing IMF song to out.imf (as plain IMF data)\n"),
            result.out);
  EXPECT_EQ(0, result.status);
  // The stop sample is not kept, so 20 to 30 leaves 30 - 20 = 10 samples.
  EXPECT_EQ(10u, SampleCount(Loaded(dir.File("out.imf"))));
}

TEST(EditsCliTest, PassesRunInTheirFixedOrderWhateverTheOptionOrder) {
  TempDir dir;
  Song song;
  // The same bytes feed the file the tool reads and the passes called directly below, so both
  // results start from one song.
  song.bytes = PlainFile(kSong);
  WriteFile(dir.File("in.imf"), song.bytes);
  const std::vector<std::vector<std::string>> orders = {
      {"/fixdro", "/truncate", "3", "12", "/convert", "560", "700", "/keepall"},
      {"/convert", "560", "700", "/keepall", "/truncate", "3", "12", "/fixdro"},
      {"/keepall", "/truncate", "3", "12", "/fixdro", "/convert", "560", "700"},
  };
  Song want = song;
  FixDro(want);
  // 3 falls inside the first command's 10-tick wait and 12 inside the second's, which runs from 10
  // to 15, so both cuts split a wait.
  Truncate(want, 3, 12);
  ConvertRate(want, 560, 700);
  Song otherOrder = song;
  Truncate(otherOrder, 3, 12);
  FixDro(otherOrder);
  ConvertRate(otherOrder, 560, 700);
  // If swapping the first two passes gave the same song, the comparisons below could not tell a
  // wrong order from the right one, so the test stops here.
  ASSERT_NE(DumpSong(want), DumpSong(otherOrder));  // the order shows

  for (const std::vector<std::string>& options : orders) {
    std::string line;
    for (const std::string& o : options) line += o + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> args = {"in.imf", "out.imf"};
    args.insert(args.end(), options.begin(), options.end());
    ToolResult result = RunTool(args, dir.path());
    // The log has to show the fixed order too: its pass lines are the same for all three option
    // orders.
    EXPECT_EQ(kBanner + std::string("Loading IMF song from in.imf\n"
                                    "FixDro changed song size from 16 bytes to 496 bytes).\n"
                                    "Truncating IMF, keeping samples from 3 until 12 \n"
                                    "Converting IMF from 560 Hz to 700 Hz\n"
                                    "Writing IMF song to out.imf (as plain IMF data)\n"),
              result.out);
    EXPECT_EQ(0, result.status);
    Song got;
    // The raw bytes can serve as the song without LoadSong because the output is plain IMF data,
    // as the last log line says.
    got.bytes = ReadFile(dir.File("out.imf"));
    EXPECT_EQ(DumpSong(want), DumpSong(got));
  }
}

TEST(EditsCliTest, FixDroKeepsTheLengthOfEveryRealSong) {
  REQUIRE_REAL_SONGS();
  TempDir dir;
  for (const std::string& path : RealSongs()) {
    SCOPED_TRACE(path);
    std::string out = dir.File(BaseName(path));
    ToolResult result = RunTool({path, out, "/fixdro", "/keepall"}, dir.path());
    ASSERT_EQ(0, result.status) << result.out;
    EXPECT_EQ(SampleCount(Loaded(path)), SampleCount(Loaded(out)));
  }
}

TEST(EditsCliTest, ConvertingThereAndBackKeepsTheLengthWithinOneTick) {
  REQUIRE_REAL_SONGS();
  TempDir dir;
  for (const std::string& path : RealSongs()) {
    SCOPED_TRACE(path);
    std::string there = dir.File("there-" + BaseName(path));
    std::string back = dir.File("back-" + BaseName(path));
    ToolResult result = RunTool({path, there, "/keepall", "/convert", "560", "700"}, dir.path());
    ASSERT_EQ(0, result.status) << result.out;
    result = RunTool({there, back, "/keepall", "/convert", "700", "560"}, dir.path());
    ASSERT_EQ(0, result.status) << result.out;
    // Signed, because the differences below may be negative and would wrap around in uint64_t.
    int64_t length = static_cast<int64_t>(SampleCount(Loaded(path)));
    int64_t thereLength = static_cast<int64_t>(SampleCount(Loaded(there)));
    int64_t backLength = static_cast<int64_t>(SampleCount(Loaded(back)));
    // Multiplying before dividing matters, as 700 / 560 alone is 1 in integers. 1001 ticks give
    // 700700 / 560 = 1251, so 1250 to 1252 pass.
    EXPECT_LE(std::llabs(thereLength - length * 700 / 560), 1);
    EXPECT_LE(std::llabs(backLength - length), 1);
  }
}

TEST(EditsCliTest, TruncatedRealSongsLastExactlyTheirRange) {
  REQUIRE_REAL_SONGS();
  TempDir dir;
  for (const std::string& path : RealSongs()) {
    uint64_t length = SampleCount(Loaded(path));
    // For 900 ticks these are 0-899, 300-600, 898-899 and 1-2. The largest stop accepted is length
    // - 1, so a song needs at least 3 ticks for 1-2 to be valid.
    const uint64_t ranges[][2] = {
        {0, length - 1}, {length / 3, 2 * length / 3}, {length - 2, length - 1}, {1, 2}};
    for (const auto& range : ranges) {
      std::string start = std::to_string(range[0]), stop = std::to_string(range[1]);
      SCOPED_TRACE(path + " " + start + " " + stop);
      std::string out = dir.File(BaseName(path));
      ToolResult result = RunTool({path, out, "/keepall", "/truncate", start, stop}, dir.path());
      ASSERT_EQ(0, result.status) << result.out;
      EXPECT_EQ(range[1] - range[0], SampleCount(Loaded(out)));
    }
  }
}
