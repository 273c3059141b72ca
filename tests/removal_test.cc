// The three removal passes through the built binary, and what they keep of
// the real songs: their length in ticks and the chip's state at every instant.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/song_file.h"
#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "tests/register_timeline.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

std::string Report(const char* pass, size_t bytes) {
  return std::string(pass) + " removed " + std::to_string(bytes) + " bytes (" +
         std::to_string(bytes / kCommandSize) + " commands).\n";
}

struct OptionCase {
  std::vector<std::string> options;
  std::string reports;  // the lines between loading and writing
  Bytes output;         // the Commands written
};

}  // namespace

TEST(RemovalTest, EachKeepOptionTurnsOffItsOwnPass) {
  // One thing for each pass to remove: a first-voice write, an overwritten
  // value and a repeated value.
  const Bytes song = CommandBytes({{0x00, 0x00, 0},
                                   {0x20, 0x01, 1},
                                   {0x21, 0x05, 0},
                                   {0x21, 0x06, 1},
                                   {0x21, 0x06, 2}});
  const std::string first = Report("RemoveFirstVoice", 4);
  const std::string dummy = Report("RemoveDummyCommands", 4);
  const std::string redundant = Report("RemoveRedundantCommands", 4);
  const OptionCase cases[] = {
      {{},
       first + dummy + redundant,
       CommandBytes({{0x00, 0x00, 1}, {0x21, 0x06, 3}})},
      {{"/keepfirst"},
       dummy + redundant,
       CommandBytes({{0x00, 0x00, 0}, {0x20, 0x01, 1}, {0x21, 0x06, 3}})},
      {{"/KEEPDUMMY"},
       first + redundant,
       CommandBytes({{0x00, 0x00, 1}, {0x21, 0x05, 0}, {0x21, 0x06, 3}})},
      {{"/keepredundant"},
       first + dummy,
       CommandBytes({{0x00, 0x00, 1}, {0x21, 0x06, 1}, {0x21, 0x06, 2}})},
      {{"/keepfirst", "/keepdummy", "/keepredundant"}, "", song},
      {{"/keepall"}, "", song},
  };
  for (bool chunk : {false, true}) {
    for (const OptionCase& c : cases) {
      std::string line = chunk ? "chunk" : "plain";
      for (const std::string& o : c.options) line += " " + o;
      std::vector<std::string> args = {"out.imf"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ExpectRun(
          {line.c_str(), chunk ? ChunkFile(song) : song, args,
           "Loading IMF song from in.imf\n" + c.reports +
               "Writing IMF song to out.imf" +
               (chunk ? " (as AUDIOT chunk)\n" : " (as plain IMF data)\n"),
           0, "out.imf", chunk ? ChunkFile(c.output) : c.output});
    }
  }
}

TEST(RemovalTest, EmptySongReportsNothingRemoved) {
  TempDir dir;
  WriteFile(dir.File("in.imf"), {});
  ToolResult result = RunTool({"in.imf", "out.imf"}, dir.path());
  EXPECT_EQ(std::string(kBanner) + "Loading IMF song from in.imf\n" +
                Report("RemoveFirstVoice", 0) +
                Report("RemoveDummyCommands", 0) +
                Report("RemoveRedundantCommands", 0) +
                "Writing IMF song to out.imf (as plain IMF data)\n",
            result.out);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(Bytes{}, ReadFile(dir.File("out.imf")));
}

TEST(RemovalTest, DefaultRunShrinksTheExampleAndEveryRealSong) {
  std::vector<std::string> songs = RealSongs();
  songs.insert(songs.begin(), DemoSong());
  TempDir dir;
  for (const std::string& path : songs) {
    SCOPED_TRACE(path);
    Bytes input = ReadFile(path);
    SongFormat form = FormatAuto;
    Song want = Decoded(input, &form);
    size_t first = RemoveFirstVoice(want);
    size_t dummy = RemoveDummyCommands(want);
    size_t redundant = RemoveRedundantCommands(want);

    std::string out = dir.File("out.imf");
    ToolResult result = RunTool({path, out}, dir.path());
    EXPECT_EQ(std::string(kBanner) + "Loading IMF song from " + path + "\n" +
                  Report("RemoveFirstVoice", first) +
                  Report("RemoveDummyCommands", dummy) +
                  Report("RemoveRedundantCommands", redundant) +
                  "Writing IMF song to " + out +
                  (form == FormatChunk ? " (as AUDIOT chunk)\n"
                                       : " (as plain IMF data)\n"),
              result.out);
    ASSERT_EQ(0, result.status);
    // Songs crushed before have nothing left to remove; only the order of
    // the writes within an instant may change.
    Bytes output = ReadFile(out);
    if (path == DemoSong()) {
      EXPECT_TRUE(first > 0 && dummy > 0 && redundant > 0);
    } else if (first + dummy + redundant == 0) {
      EXPECT_EQ(input.size(), output.size());
    } else {
      EXPECT_LT(output.size(), input.size());
    }
    SongFormat written = FormatAuto;
    EXPECT_EQ(DumpSong(want), DumpSong(Decoded(output, &written)));
    EXPECT_EQ(form, written);
  }
}

TEST(RemovalTest, KeepAllWritesTheExampleBackUnchanged) {
  TempDir dir;
  ASSERT_EQ(0,
            RunTool({DemoSong(), dir.File("out.imf"), "/keepall"}, dir.path())
                .status);
  EXPECT_EQ(ReadFile(DemoSong()), ReadFile(dir.File("out.imf")));
}

namespace {

// The test's own register lists, written apart from the passes' so that a
// wrong list in a pass shows.

// Channel 0: its modulator (operator offset 0) and carrier (3) in each
// operator group, then its frequency, key-on and feedback registers.
bool IsFirstChannelRegister(uint8_t reg) {
  static const uint8_t kFirstChannel[] = {0x20, 0x23, 0x40, 0x43, 0x60,
                                          0x63, 0x80, 0x83, 0xA0, 0xB0,
                                          0xC0, 0xE0, 0xE3};
  return std::find(std::begin(kFirstChannel), std::end(kFirstChannel), reg) !=
         std::end(kFirstChannel);
}

// The key-on registers of channels 0 to 8 and the rhythm register, whose
// overwritten values restart notes.
bool IsKeyRegister(uint8_t reg) {
  return (reg >= 0xB0 && reg <= 0xB8) || reg == 0xBD;
}

bool IsFirstVoiceOrFiller(uint8_t reg) {
  return IsFirstChannelRegister(reg) || reg == kFillerRegister;
}

// The ticks before the first Command that RemoveFirstVoice keeps.
uint64_t LeadingFirstVoiceTicks(const Song& song) {
  uint64_t ticks = 0;
  for (size_t i = 0; i < song.size(); i += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + i);
    if (!IsFirstChannelRegister(c.reg)) break;
    ticks += c.delay;
  }
  return ticks;
}

// Key-on and rhythm writes by instant and register, each register's writes in
// their order.
std::vector<Write> KeyOnWrites(const Song& song) {
  std::vector<Write> writes =
      WritesAfterFirstCycle(song, IsKeyRegister);
  std::stable_sort(writes.begin(), writes.end(),
                   [](const Write& a, const Write& b) {
                     return a.tick != b.tick ? a.tick < b.tick : a.reg < b.reg;
                   });
  return writes;
}

// Checks `song` against what it was before RemoveDummyCommands or
// RemoveRedundantCommands ran.
void ExpectSameSound(const Song& before, const Song& after) {
  EXPECT_EQ(SampleCount(before), SampleCount(after));
  EXPECT_EQ("",
            FirstDifference(RegisterTimeline(before), RegisterTimeline(after)));
}

}  // namespace

TEST(RemovalTest, RealSongsSoundTheSameAfterEachPass) {
  REQUIRE_REAL_SONGS();
  for (const std::string& path : RealSongs()) {
    SCOPED_TRACE(path);
    SongFormat form = FormatAuto;
    Song song = Decoded(ReadFile(path), &form);

    // Each pass on the song as loaded, and on what the pass before it left,
    // as the tool runs them.
    Song noFirst = Applied(song, RemoveFirstVoice);
    {
      SCOPED_TRACE("RemoveFirstVoice");
      uint64_t leading = LeadingFirstVoiceTicks(song);
      EXPECT_EQ(SampleCount(song) - leading, SampleCount(noFirst));
      std::vector<TickState> want = RegisterTimeline(song, IsFirstVoiceOrFiller);
      for (TickState& instant : want) instant.tick -= leading;
      EXPECT_EQ("", FirstDifference(want, RegisterTimeline(
                                              noFirst, IsFirstVoiceOrFiller)));
    }
    for (const Song* input : {&song, &noFirst}) {
      SCOPED_TRACE(input == &song ? "as loaded" : "after RemoveFirstVoice");
      Song noDummy = Applied(*input, RemoveDummyCommands);
      {
        SCOPED_TRACE("RemoveDummyCommands");
        ExpectSameSound(*input, noDummy);
        EXPECT_EQ(KeyOnWrites(*input), KeyOnWrites(noDummy));
      }
      SCOPED_TRACE("RemoveRedundantCommands");
      ExpectSameSound(*input, Applied(*input, RemoveRedundantCommands));
      ExpectSameSound(noDummy, Applied(noDummy, RemoveRedundantCommands));
    }
  }
}
