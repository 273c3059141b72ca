// End-to-end tests of the built binary: command lines with their exact output
// and exit status, and the file forms as the tool reads and writes them.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/run_tool.h"

namespace {

const char kUsage[] =
    "Usage: QUILLBARROW <infile> <outfile> [OPTIONS]\n\n"
    "Recognized options are:\n"
    " /keepfirst     keep instructions that use the first voice/channel\n"
    "                (the first voice is usually reserved for AdLib sound effects)\n"
    " /keepdummy     keep instructions that get overwritten in the same cycle\n"
    " /keepredundant keep instructions that write the same value that's already in\n"
    "                the AdLib register\n"
    " /keepall       combination of /keepfirst /keepdummy and /keepredundant\n"
    " /chunk         saves an AUDIOT chunk\n"
    " /nochunk       saves a plain IMF file\n"
    " /zrt <rate>    saves a ZRT file and sets the playback speed to <rate> Hz \n"
    " /convert <fromRate> <toRate>\n"
    "                converts the song to a different rate\n"
    " /truncate <startSample> <stopSample>\n"
    "                keeps only samples from <startSample> until <stopSample>\n"
    " /fixdro        fixes issues in IMF files created by Snarvik\n"
    " /rate <Hz>     imports a DRO, RAW or VGM capture at <Hz> ticks a second\n"
    " \n";
// What a run prints once its command line is accepted, when the input is
// missing: the proof that parsing went through.
const char kMissing[] = "Loading IMF song from missing.imf\nERROR: could not open missing.imf\n";

struct CommandLineCase {
  std::vector<std::string> args;
  std::string out;  // after the banner
  int status;
};

}  // namespace

TEST(CliTest, CommandLinesGiveTheirExactOutputAndStatus) {
  const CommandLineCase cases[] = {
      {{}, kUsage, 0},
      {{"in.imf"}, kUsage, 0},
      {{"missing.imf", "out.imf"}, kMissing, 1},
      {{"missing.imf", "out.imf", "/bogus"}, "ERROR: unhandled option: /bogus\n", 1},
      {{"missing.imf", "out.imf", "/keepall", "keepall"}, "ERROR: unhandled option: keepall\n", 1},
      {{"missing.imf", "out.imf", "/KEEPALL", "/KeepDummy", "/keepREDUNDANT", "/keepfirst",
        "/FIXDRO", "/Chunk", "/NOCHUNK"},
       kMissing, 1},
      {{"missing.imf", "out.imf", "/keepallx"}, "ERROR: unhandled option: /keepallx\n", 1},
      {{"missing.imf", "out.imf", "/zrt"}, "ERROR: /zrt needs <rate> argument", 1},
      {{"missing.imf", "out.imf", "/zrt", "65536"}, "ERROR: invalid ZRT rate", 1},
      {{"missing.imf", "out.imf", "/zrt", "/chunk"}, "ERROR: invalid ZRT rate", 1},
      {{"missing.imf", "out.imf", "/zrt", "-1"}, kMissing, 1},
      {{"missing.imf", "out.imf", "/zrt", "700hz", "/bogus"}, "ERROR: unhandled option: /bogus\n", 1},
      {{"missing.imf", "out.imf", "/zrt", "/bogus"}, "ERROR: invalid ZRT rate", 1},
      {{"missing.imf", "out.imf", "/convert", "560"}, "ERROR: /convert needs 2 arguments\n", 1},
      {{"missing.imf", "out.imf", "/convert", "0", "700"}, "ERROR: <fromRate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/convert", "0", "0"}, "ERROR: <fromRate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/convert", "-5", "x"}, "ERROR: <fromRate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/convert", "65536", "0"}, "ERROR: <fromRate> must not exceed 65535\n", 1},
      {{"missing.imf", "out.imf", "/convert", "560", "abc"}, "ERROR: <toRate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/convert", "560", "99999999999"}, "ERROR: <toRate> must not exceed 65535\n", 1},
      {{"missing.imf", "out.imf", "/convert", "65535", "1"}, kMissing, 1},
      {{"missing.imf", "out.imf", "/truncate", "5"}, "ERROR: /truncate needs 2 arguments\n", 1},
      {{"missing.imf", "out.imf", "/truncate", "10", "5"}, "ERROR: <stopSample> must be larger than <startSample>\n", 1},
      {{"missing.imf", "out.imf", "/truncate", "5", "5"}, "ERROR: <stopSample> must be larger than <startSample>\n", 1},
      {{"missing.imf", "out.imf", "/truncate", "-1", "5"}, "ERROR: <stopSample> must be larger than <startSample>\n", 1},
      {{"missing.imf", "out.imf", "/truncate", "5", "-1"}, kMissing, 1},
      {{"missing.imf", "out.imf", "/truncate", "1", "2", "/truncate", "3", "3"},
       "ERROR: <stopSample> must be larger than <startSample>\n", 1},
      {{"missing.imf", "out.imf", "/keepfirst", "/bogus", "/zrt"}, "ERROR: unhandled option: /bogus\n", 1},
      {{"missing.imf", "out.imf", "/rate"}, "ERROR: /rate needs <Hz> argument\n", 1},
      {{"missing.imf", "out.imf", "/RATE", "0"}, "ERROR: <rate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/rate", "-700"}, "ERROR: <rate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/rate", "65536"}, "ERROR: <rate> must not exceed 65535\n", 1},
      {{"missing.imf", "out.imf", "/rate", "65535", "/rate", "1"}, kMissing, 1},
  };
  TempDir dir;
  for (const CommandLineCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolResult result = RunTool(c.args, dir.path());
    EXPECT_EQ(kBanner + c.out, result.out);
    EXPECT_EQ(c.status, result.status);
    EXPECT_FALSE(FileExists(dir.File("out.imf")));
  }
}

namespace {

const char kPlainRun[] =
    "Loading IMF song from in.imf\nWriting IMF song to out.imf (as plain IMF data)\n";
const char kChunkRun[] =
    "Loading IMF song from in.imf\nWriting IMF song to out.imf (as AUDIOT chunk)\n";

}  // namespace

TEST(CliTest, FileFormsAreReadAndWritten) {
  const Bytes chunk = {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0};
  const Bytes commands = {0x20, 1, 0, 0, 0x40, 0x3F, 3, 0};
  Bytes chunkWithTrailer = chunk;
  chunkWithTrailer.insert(chunkWithTrailer.end(), {'t', 'a', 'g', 0});
  ExpectFileRuns({
      {"empty file", {}, {"/keepall"}, kPlainRun, 0, {}},
      {"10 bytes plain", {0, 0, 0, 0, 0x20, 1, 5, 0, 0x40, 2}, {"/keepall"}, kPlainRun, 0,
       {0, 0, 0, 0, 0x20, 1, 5, 0}},
      {"first word 0", {0, 0, 0x20, 1, 0, 0, 0x40, 0x3F}, {"/keepall"}, kPlainRun, 0,
       {0, 0, 0x20, 1, 0, 0, 0x40, 0x3F}},
      {"first word not a multiple of 4", {6, 0, 0x20, 1, 0, 0, 0x40, 0x3F}, {"/keepall"}, kPlainRun,
       0, {6, 0, 0x20, 1, 0, 0, 0x40, 0x3F}},
      {"chunk", chunk, {"/keepall"}, kChunkRun, 0, chunk},
      {"chunk written back drops its trailer", chunkWithTrailer, {"/keepall"}, kChunkRun, 0, chunk},
      {"chunk to plain", chunkWithTrailer, {"/keepall", "/nochunk"}, kPlainRun, 0, commands},
      {"plain to chunk", commands, {"/keepall", "/chunk"}, kChunkRun, 0, chunk},
      {"last format option wins: chunk", commands, {"/keepall", "/nochunk", "/chunk"}, kChunkRun, 0,
       chunk},
      {"last format option wins: plain", chunk, {"/chunk", "/keepall", "/nochunk"}, kPlainRun, 0,
       commands},
      {"chunk cut short by 2", {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F}, {"/keepall"}, kChunkRun, 0,
       {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 0, 0}},
      {"chunk cut short by 6", {16, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0, 0x60, 0xF0}, {"/keepall"},
       "Loading IMF song from in.imf\n"
       "ERROR: in.imf is cut short: its chunk length is 16 bytes but only 10 follow\n",
       1, {}},
  });
}

TEST(CliTest, FailedLoadsPrintOneErrorAndCreateNothing) {
  TempDir dir;
  mkdir(dir.File("folder").c_str(), 0755);
  ToolResult result = RunTool({"folder", "out.imf"}, dir.path());
  EXPECT_EQ(std::string(kBanner) + "Loading IMF song from folder\nERROR: could not read folder\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));
}

TEST(CliTest, OversizedChunkIsRefusedBeforeAnythingIsCreated) {
  TempDir dir;
  WriteFile(dir.File("big.imf"), Bytes(65536, 0));
  ToolResult result = RunTool({"big.imf", "out.imf", "/keepall", "/chunk"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from big.imf\n"
                "Writing IMF song to out.imf (as AUDIOT chunk)\n"
                "ERROR: AUDIOT chunk size exceeds 64k\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));

  // The largest chunk that fits: 65532 bytes of Commands.
  WriteFile(dir.File("fits.imf"), Bytes(65532, 0));
  EXPECT_EQ(0, RunTool({"fits.imf", "out.imf", "/keepall", "/chunk"}, dir.path()).status);
  EXPECT_EQ(65534u, ReadFile(dir.File("out.imf")).size());
}

TEST(CliTest, FailedWritesLeaveTheExistingOutputIntact) {
  TempDir dir;
  const Bytes song = {0, 0, 0, 0, 0x20, 1, 5, 0};
  const Bytes oldOutput = {'o', 'l', 'd'};
  WriteFile(dir.File("in.imf"), song);
  mkdir(dir.File("locked").c_str(), 0755);
  WriteFile(dir.File("locked/out.imf"), oldOutput);
  chmod(dir.File("locked").c_str(), 0555);

  // Root could write anyway, so the tool runs as an ordinary user here.
  ToolResult result = RunTool({"in.imf", "locked/out.imf", "/keepall"}, dir.path(), true);
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from in.imf\n"
                "Writing IMF song to locked/out.imf (as plain IMF data)\n"
                "ERROR: could not create locked/out.imf\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(oldOutput, ReadFile(dir.File("locked/out.imf")));

  // A device is written directly; a full one fails the write.
  result = RunTool({"in.imf", "/dev/full", "/keepall"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from in.imf\n"
                "Writing IMF song to /dev/full (as plain IMF data)\n"
                "ERROR: could not write /dev/full\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(0, RunTool({"in.imf", "/dev/null", "/keepall"}, dir.path()).status);
}

TEST(CliTest, ReplacedOutputsKeepTheirLinksAndPermissions) {
  TempDir dir;
  const Bytes song = {0, 0, 0, 0, 0x20, 1, 5, 0};
  WriteFile(dir.File("in.imf"), song);

  WriteFile(dir.File("target.imf"), {'o', 'l', 'd'});
  chmod(dir.File("target.imf").c_str(), 0640);
  ASSERT_EQ(0, symlink("target.imf", dir.File("link.imf").c_str()));
  ASSERT_EQ(0, RunTool({"in.imf", "link.imf", "/keepall"}, dir.path()).status);
  struct stat st;
  ASSERT_EQ(0, lstat(dir.File("link.imf").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(song, ReadFile(dir.File("target.imf")));
  ASSERT_EQ(0, stat(dir.File("target.imf").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(0, RunTool({"in.imf", "new.imf", "/keepall"}, dir.path()).status);
  ASSERT_EQ(0, stat(dir.File("new.imf").c_str(), &st));
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);

  // Input and output may be the same file.
  ASSERT_EQ(0, RunTool({"in.imf", "in.imf", "/keepall", "/chunk"}, dir.path()).status);
  Bytes chunk = {8, 0};
  chunk.insert(chunk.end(), song.begin(), song.end());
  EXPECT_EQ(chunk, ReadFile(dir.File("in.imf")));

  // No temporary file is left behind.
  EXPECT_EQ(0, std::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 4").c_str()));
}

TEST(CliTest, RunningOutOfMemoryIsReportedOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  // With the address space capped, loading 64 MiB whole fails (a run that
  // keeps the first voice loads the song whole); loading 20 MiB works but
  // FixDro's second array does not, and the run goes on.
  constexpr size_t kCap = 40 << 20;
  TempDir dir;
  WriteFile(dir.File("big.imf"), Bytes(64 << 20, 0));
  ToolResult result = RunTool({"big.imf", "out.imf", "/keepfirst"}, dir.path(), false, kCap);
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from big.imf\n"
                "ERROR: out of memory while reading big.imf\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));

  // The default run and /keepall stream the song through a few blocks, so
  // the same song goes through under the same cap: copied, or crushed to
  // its one distinct write.
  const std::pair<const char*, size_t> streamed[] = {{"/keepall", 64 << 20},
                                                     {"/nochunk", 4}};
  for (const auto& [option, size] : streamed) {
    SCOPED_TRACE(option);
    result = RunTool({"big.imf", "out.imf", option}, dir.path(), false, kCap);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(Bytes(size, 0), ReadFile(dir.File("out.imf")));
  }

  WriteFile(dir.File("mid.imf"), Bytes(20 << 20, 0));
  result = RunTool({"mid.imf", "out.imf", "/keepall", "/fixdro"}, dir.path(), false, kCap);
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from mid.imf\n"
                "ERROR: out of memory in FixDro\n"
                "FixDro changed song size from 20971520 bytes to 20971520 bytes).\n"
                "Writing IMF song to out.imf (as plain IMF data)\n",
            result.out);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(size_t{20} << 20, ReadFile(dir.File("out.imf")).size());
#endif
}
