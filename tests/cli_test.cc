// End-to-end tests of the built binary: command lines with their exact output
// and exit status, and the file forms as the tool reads and writes them.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/archive_files.h"
#include "tests/capture_files.h"
#include "tests/run_tool.h"

namespace {

// The runs with no arguments or with an input alone expect this text verbatim after the banner,
// with exit status 0. The space after "Hz" on the /zrt line and the one on the last line belong to
// it, so an editor that trims trailing blanks inside the strings would break the comparison.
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
    " /rate <Hz>     imports a capture or a MIDI file at <Hz> ticks a second\n"
    " /bank <file>   plays a MIDI file with the OP2 instrument bank in <file>\n"
    " /song <n>      song <n> of an audio archive (AUDIOT.ext) on either side;\n"
    "                /song c<chunk> names its chunk, /song NAME the song /list\n"
    "                names so, /song all every song\n"
    " /list          lists the songs of an audio archive: <infile> /list\n"
    " /dryrun        does everything but write, and says what it would write\n"
    " /quiet         prints only errors and the summary of what is written\n"
    " /external      writes a packed archive (AUDIO.ext) and its head and\n"
    "                dictionary, for a game that loads them from these files\n"
    " \n";
// What a run prints once its command line is accepted, when the input is
// missing: the proof that parsing went through.
const char kMissing[] = "Loading IMF song from missing.imf\nERROR: could not open missing.imf\n";

// One command line and what it must give. A case that gets through parsing expects kMissing, and
// one that is turned down expects its parser message alone, with no "Loading" line before it.
struct CommandLineCase {
  std::vector<std::string> args;
  std::string out;  // after the banner
  // Showing the usage text counts as success, 0; a rejected option and an input that cannot be
  // opened both give 1.
  int status;
};

}  // namespace

// Naming an input that does not exist lets one table cover accepted and rejected command lines
// without a song: parsing comes first, so a bad option is reported before the input is looked for.
TEST(CliTest, CommandLinesGiveTheirExactOutputAndStatus) {
  // Several rows pin the parser's order and number reading. Options are taken left to right and
  // the first fault ends the run, so "/keepfirst /bogus /zrt" reports /bogus and not the rate that
  // /zrt lacks. "700hz" passes as a rate, since parsing goes on to /bogus, while "/zrt /bogus"
  // takes /bogus as the rate. In /truncate, -1 ranks above 5 on either side: "5 -1" is accepted
  // and "-1 5" is refused.
  const CommandLineCase cases[] = {
      {{}, kUsage, 0},
      {{"in.imf"}, kUsage, 0},
      {{"missing.imf", "out.imf"}, kMissing, 1},
      {{"missing.imf", "out.imf", "/bogus"}, "ERROR: unhandled option: /bogus\n", 1},
      {{"missing.imf", "out.imf", "/keepall", "keepall"}, "ERROR: unhandled option: keepall\n", 1},
      {{"missing.imf", "out.imf", "/KEEPALL", "/KeepDummy", "/keepREDUNDANT", "/keepfirst",
        "/FIXDRO", "/Chunk", "/NOCHUNK"},
       kMissing, 1},
      // 'A' and 'Z', the first and last capitals.
      {{"missing.imf", "out.imf", "/ZRT", "560", "/KEEPALL"}, kMissing, 1},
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
      {{"missing.imf", "out.imf", "/bank"}, "ERROR: /bank needs <file> argument\n", 1},
      {{"missing.imf", "out.imf", "/RATE", "0"}, "ERROR: <rate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/rate", "-700"}, "ERROR: <rate> must be greater than 0\n", 1},
      {{"missing.imf", "out.imf", "/rate", "65536"}, "ERROR: <rate> must not exceed 65535\n", 1},
      {{"missing.imf", "out.imf", "/rate", "65535", "/rate", "1"}, kMissing, 1},
  };
  // The cases can share one folder because none may create a file; missing.imf must stay absent
  // from it for kMissing to hold.
  TempDir dir;
  for (const CommandLineCase& c : cases) {
    std::string line;
    // The joined arguments become the trace, as these cases have no name to tell a failing one by.
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ExpectToolRun(c.args, dir.path(), c.out, c.status);
    // Checked after every case, so that an output created by mistake is blamed on the command line
    // that made it.
    EXPECT_FALSE(FileExists(dir.File("out.imf")));
  }
}

namespace {

// With /keepall no removal step runs and none prints its line, which leaves just these two. A case
// that drops /keepall needs the removal lines between them.
const char kPlainRun[] =
    "Loading IMF song from in.imf\nWriting IMF song to out.imf (as plain IMF data)\n";
const char kChunkRun[] =
    "Loading IMF song from in.imf\nWriting IMF song to out.imf (as AUDIOT chunk)\n";

}  // namespace

TEST(CliTest, FileFormsAreReadAndWritten) {
  // The first two bytes are the length of the Commands, low byte first: 8. Two Commands of 4 bytes
  // follow, each a register, a value and a 16-bit delay, so the second writes 0x3F to 0x40 and
  // waits 3 ticks.
  const Bytes chunk = {8, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0};
  const Bytes commands = {0x20, 1, 0, 0, 0x40, 0x3F, 3, 0};
  Bytes chunkWithTrailer = chunk;
  // These four bytes lie past the 8 that the length word covers, so they belong to no Command, and
  // the outputs expected below do not have them.
  chunkWithTrailer.insert(chunkWithTrailer.end(), {'t', 'a', 'g', 0});
  // The first word decides the form: 0 or a value that is not a multiple of 4, such as 6, means
  // plain data, and 8 means a chunk. Ten plain bytes hold two whole Commands, and the 2 left over
  // are dropped. A chunk that promises 8 bytes and has 6 lacks just the last delay, which is
  // filled with 0; one that promises 16 and has 10 is refused.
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
  // On POSIX systems a folder can be opened for reading, and it is the read that fails, hence
  // "could not read" here where a missing file gives "could not open".
  mkdir(dir.File("folder").c_str(), 0755);
  ToolResult result = RunTool({"folder", "out.imf"}, dir.path());
  EXPECT_EQ(std::string(kBanner) + "Loading IMF song from folder\nERROR: could not read folder\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));
}

namespace {

// A failing run whose two output streams are checked apart, so that a reason printed on the wrong
// one is caught. The exit status is 1 for all cases and therefore not a field.
struct FileFailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // after the banner, exactly as ever
  std::string err;  // the reason, on standard error
};

}  // namespace

// Failures that stop root as well as any user. Standard output keeps its
// fixed words; standard error says why, and which file failed when the
// ERROR line names another.
TEST(CliTest, FailedFilesSayWhyOnStandardError) {
  // 304 bytes in all, above the 255 that common file systems allow for one name, so the system
  // itself refuses it whoever runs the test.
  const std::string tooLong = std::string(300, 'a') + ".imf";
  // Builds what is printed before an output fails: by then the input has been loaded and the
  // "Writing" line is out, and the ERROR line comes after both.
  auto writing = [](const std::string& out) {
    return "Loading IMF song from in.imf\nWriting IMF song to " + out +
           " (as plain IMF data)\n";
  };
  // The reason names the path that really failed. For an output that is its folder when the folder
  // is at fault, and for link.imf it is the folder the link leads into, not the one the link lies
  // in.
  const FileFailureCase cases[] = {
      {"missing input",
       {"missing.imf", "out.imf"},
       "Loading IMF song from missing.imf\nERROR: could not open missing.imf\n",
       "quillbarrow: missing.imf: No such file or directory\n"},
      {"input through a file",
       {"file/in.imf", "out.imf"},
       "Loading IMF song from file/in.imf\n"
       "ERROR: could not open file/in.imf\n",
       "quillbarrow: file/in.imf: Not a directory\n"},
      {"archive data missing beside its header",
       {"AUDIOT.TST", "out.imf", "/song", "0"},
       "ERROR: could not open AUDIOT.TST\n",
       "quillbarrow: AUDIOT.TST: No such file or directory\n"},
      {"input a folder",
       {"folder", "out.imf"},
       "Loading IMF song from folder\nERROR: could not read folder\n",
       "quillbarrow: folder: Is a directory\n"},
      {"output through a file",
       {"in.imf", "file/out.imf", "/keepall"},
       writing("file/out.imf") + "ERROR: could not create file/out.imf\n",
       "quillbarrow: file (the folder file/out.imf is written in): Not a "
       "directory\n"},
      {"output in a missing folder",
       {"in.imf", "missing/out.imf", "/keepall"},
       writing("missing/out.imf") +
           "ERROR: could not create missing/out.imf\n",
       "quillbarrow: missing (the folder missing/out.imf is written in): No "
       "such file or directory\n"},
      {"output linked into a missing folder",
       {"in.imf", "link.imf", "/keepall"},
       writing("link.imf") + "ERROR: could not create link.imf\n",
       "quillbarrow: missing (the folder link.imf is written in): No such "
       "file or directory\n"},
      {"output name too long",
       {"in.imf", tooLong, "/keepall"},
       writing(tooLong) + "ERROR: could not write " + tooLong + "\n",
       "quillbarrow: " + tooLong + ": File name too long\n"},
  };
  for (const FileFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the files of one run from changing the error of the next.
    TempDir dir;
    WriteFile(dir.File("in.imf"), PlainFile({{0x21, 0x01, 5}}));
    // An ordinary file used as a folder in "file/in.imf" and "file/out.imf", which makes the
    // system answer "Not a directory".
    WriteFile(dir.File("file"), {});
    // The head is there and AUDIOT.TST is not, so the archive case fails on the data file, the one
    // its messages name.
    WriteFile(dir.File("AUDIOHED.TST"), {});
    mkdir(dir.File("folder").c_str(), 0755);
    // A dangling link whose target folder does not exist either, so the file it leads to cannot be
    // created.
    ASSERT_EQ(0, symlink("missing/out.imf", dir.File("link.imf").c_str()));
    ToolResult result = ExpectToolRun(c.args, dir.path(), c.out, 1);
    // ExpectToolRun was given the expected standard output and status; standard error has to be
    // compared here from the result it returns.
    EXPECT_EQ(c.err, result.err);
    // A run that fails must also clean up after itself, in subfolders too.
    EXPECT_TRUE(TempFilesUnder(dir.path()).empty());
  }
}

// A chunk's length is a 16-bit word, so 65535 is its limit. Commands take 4 bytes, which makes
// 65532 the largest size that fits and 65536 the smallest that does not; both sides of that edge
// are tried.
TEST(CliTest, OversizedChunkIsRefusedBeforeAnythingIsCreated) {
  TempDir dir;
  // All zeros, so the first word is 0 and the file is read as plain data: 16384 Commands.
  WriteFile(dir.File("big.imf"), Bytes(65536, 0));
  ToolResult result = RunTool({"big.imf", "out.imf", "/keepall", "/chunk"}, dir.path());
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from big.imf\n"
                "Writing IMF song to out.imf (as AUDIOT chunk)\n"
                "ERROR: AUDIOT chunk size exceeds 64k: the song has 65536 "
                "bytes of Commands and a chunk holds at most 65535; /zrt may "
                "pack it small enough, or /truncate can cut it\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));

  // The largest chunk that fits: 65532 bytes of Commands.
  WriteFile(dir.File("fits.imf"), Bytes(65532, 0));
  EXPECT_EQ(0, RunTool({"fits.imf", "out.imf", "/keepall", "/chunk"}, dir.path()).status);
  // The 65532 bytes of Commands and the 2 of the length word.
  EXPECT_EQ(65534u, ReadFile(dir.File("out.imf")).size());
}

namespace {

// A write to an output that may already exist, run under the given limits. The same files are set
// up for every case, and output picks which one the run aims at.
struct FailedWriteCase {
  const char* name;
  std::string output;  // the existing output holds "old", but for devices
  ToolLimits limits;
  std::string error;  // printed after the "Writing" line
  // Above 1 it stands for a death by signal, 128 plus the signal's number, and the test then skips
  // both output streams.
  int status;
  std::string why;  // on standard error, temporary names masked
};

}  // namespace

// The new song goes to a temporary file first, so a run that fails or is killed on the way must
// leave the old bytes in place and, after it, the same list of files as before.
TEST(CliTest, FailedWritesLeaveTheExistingOutputIntact) {
  const Bytes song = {0, 0, 0, 0, 0x20, 1, 5, 0};
  const Bytes oldOutput = {'o', 'l', 'd'};
  ToolLimits unprivileged;
  // Root passes the permission checks these cases rely on, so the tool has to run without its
  // privileges.
  unprivileged.unprivileged = true;
  ToolLimits sizeCapped;
  // Half of the 8-byte song: the cap of 4 bytes lets the file be created and then stops the write
  // partway.
  sizeCapped.fileSizeLimit = song.size() / 2;
  // Going over the limit raises SIGXFSZ, which kills a process by default. With the signal ignored
  // the write returns an error instead, and the tool can report "File too large".
  sizeCapped.ignoreFileSizeSignal = true;
  ToolLimits killedAtCap = sizeCapped;
  // The same cap with the signal left deadly: the tool gets no chance to tidy up, yet the old
  // output must survive.
  killedAtCap.ignoreFileSizeSignal = false;
  const FailedWriteCase cases[] = {
      {"folder not writable", "locked/out.imf", unprivileged,
       "ERROR: could not create locked/out.imf\n", 1,
       "quillbarrow: locked/.quillbarrow-XXXXXX (the temporary file the new "
       "locked/out.imf is written to first): Permission denied\n"},
      {"output not writable", "readonly.imf", unprivileged,
       "ERROR: could not create readonly.imf\n", 1,
       "quillbarrow: readonly.imf: Permission denied\n"},
      {"write cut short by the file size limit", "out.imf", sizeCapped,
       "ERROR: could not write out.imf\n", 1,
       "quillbarrow: .quillbarrow-XXXXXX (the temporary file the new out.imf "
       "is written to first): File too large\n"},
      // Killed mid-write, its buffered output is lost: only the files and
      // the status are checked.
      {"killed by the file size limit", "out.imf", killedAtCap, "",
       128 + SIGXFSZ, ""},
      {"link chain that loops", "loop.imf", {},
       "ERROR: could not create loop.imf\n", 1,
       "quillbarrow: loop.imf: Too many levels of symbolic links\n"},
      // A device is written directly; a full one fails the write.
      {"full device", "/dev/full", {}, "ERROR: could not write /dev/full\n", 1,
       "quillbarrow: /dev/full: No space left on device\n"},
      {"null device", "/dev/null", {}, "", 0, ""},
  };
  for (const FailedWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("in.imf"), song);
    // Made writable at first so that locked/out.imf can be put into it; its mode is cut to 0555
    // only after that.
    mkdir(dir.File("locked").c_str(), 0755);
    for (const char* name : {"locked/out.imf", "readonly.imf", "out.imf"})
      WriteFile(dir.File(name), oldOutput);
    chmod(dir.File("locked").c_str(), 0555);
    // Replacing a file by renaming another over it needs no write permission on the file itself,
    // only on its folder. This case holds the tool to refusing a read-only output all the same.
    chmod(dir.File("readonly.imf").c_str(), 0444);
    // A link to itself, which no lookup can resolve.
    ASSERT_EQ(0, symlink("loop.imf", dir.File("loop.imf").c_str()));
    // Taken once all the set-up is done, so that any difference after the run comes from the tool,
    // a stray temporary file included.
    const std::vector<std::string> before = ListFolder(dir.path());

    ToolResult result =
        RunTool({"in.imf", c.output, "/keepall"}, dir.path(), c.limits);
    std::string printed = "Loading IMF song from in.imf\nWriting IMF song to " +
                          c.output + " (as plain IMF data)\n" + c.error;
    if (c.status <= 1) {
      EXPECT_EQ(kBanner + printed, result.out);
      // The end of a temporary name differs from run to run, so it is masked to the XXXXXX that
      // the table holds.
      EXPECT_EQ(c.why, MaskTempNames(result.err));
    }
    EXPECT_EQ(c.status, result.status);
    // All three old files are checked in every case, not just the one written to, so damage to a
    // bystander shows too.
    for (const char* name : {"locked/out.imf", "readonly.imf", "out.imf"})
      EXPECT_EQ(oldOutput, ReadFile(dir.File(name))) << name;
    EXPECT_EQ(before, ListFolder(dir.path()));
    EXPECT_EQ(std::vector<std::string>{"out.imf"},
              ListFolder(dir.File("locked")));
  }
}

// Windows ends a run stopped by Ctrl-C with STATUS_CONTROL_C_EXIT
// (0xC000013A), of which Wine gives the low byte as the exit status.
constexpr int kWineControlCExit = 0x3A;

// The signal has to land while the temporary file is partly written, which is why the song is 256
// MiB and why the test waits for that file before it sends anything. A run that ended too early
// would prove nothing, so it fails the test.
TEST(CliTest, InterruptedWritesLeaveTheOldOutputAndNoTemporaryFile) {
  // Large enough that writing it takes a while after the file appears.
  constexpr size_t kSongSize = size_t{256} << 20;
  const Bytes oldOutput = {'o', 'l', 'd'};
  TempDir dir;
  WriteFile(dir.File("in.imf"), Bytes(kSongSize, 0));
  // Windows knows Ctrl-C, which Wine makes of SIGINT, but nothing like
  // SIGTERM or SIGHUP: those end it as TerminateProcess, or SIGKILL, does.
  std::vector<int> signalNumbers = {SIGINT, SIGTERM, SIGHUP};
  if (ToolIsWindowsBuild()) signalNumbers = {SIGINT};
  for (int signalNumber : signalNumbers) {
    SCOPED_TRACE(strsignal(signalNumber));
    // Put back for each signal, so that every round starts with the old output whatever the round
    // before did.
    WriteFile(dir.File("out.imf"), oldOutput);
    RunningTool run = StartTool({"in.imf", "out.imf", "/keepall"}, dir.path());
    bool caughtMidWrite = WaitForTempFileWritten(run, dir.path());
    kill(run.pid, signalNumber);
    ToolResult result = FinishTool(run);
    // Asserted only after the run has been finished, so that a missed moment does not leave the
    // process behind when the test returns early.
    ASSERT_TRUE(caughtMidWrite) << result.out;
    // For example 130 for SIGINT, which is signal 2, and 143 for SIGTERM, which is 15.
    EXPECT_EQ(ToolIsWindowsBuild() ? kWineControlCExit : 128 + signalNumber,
              result.status);
    EXPECT_EQ(oldOutput, ReadFile(dir.File("out.imf")));
    EXPECT_EQ((std::vector<std::string>{"in.imf", "out.imf"}),
              ListFolder(dir.path()));
  }
}

// The steps build on one another in one folder: in.imf stays the plain song until the last run
// turns it into a chunk, and the listings at the end count every file made on the way.
TEST(CliTest, ReplacedOutputsKeepTheirLinksAndPermissions) {
  TempDir dir;
  const Bytes song = {0, 0, 0, 0, 0x20, 1, 5, 0};
  WriteFile(dir.File("in.imf"), song);

  WriteFile(dir.File("target.imf"), {'o', 'l', 'd'});
  // A mode unlike the 0644 a new file gets under the common umask of 022, so that a replacement
  // which lost the old permissions would show there.
  chmod(dir.File("target.imf").c_str(), 0640);
  ASSERT_EQ(0, symlink("target.imf", dir.File("link.imf").c_str()));
  ASSERT_EQ(0, RunTool({"in.imf", "link.imf", "/keepall"}, dir.path()).status);
  struct stat st;
  // lstat looks at the link itself, which would be an ordinary file by now had the output been
  // renamed over it; stat, used for the target, follows links.
  ASSERT_EQ(0, lstat(dir.File("link.imf").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(song, ReadFile(dir.File("target.imf")));
  ASSERT_EQ(0, stat(dir.File("target.imf").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(0, RunTool({"in.imf", "new.imf", "/keepall"}, dir.path()).status);
  ASSERT_EQ(0, stat(dir.File("new.imf").c_str(), &st));
  // A new output gets the usual mode for created files; with a umask of 022 that is 0644. A
  // temporary file made private to its owner must therefore have its mode widened.
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);

  // A dangling link leads to the file to create, found from the link's own
  // folder; the links stay.
  mkdir(dir.File("sub").c_str(), 0755);
  // The target is relative to sub, so the chain runs from to-dangling.imf to sub/dangling.imf to
  // sub/made.imf. Resolved from the working folder it would wrongly create made.imf beside in.imf.
  ASSERT_EQ(0, symlink("made.imf", dir.File("sub/dangling.imf").c_str()));
  ASSERT_EQ(0,
            symlink("sub/dangling.imf", dir.File("to-dangling.imf").c_str()));
  ASSERT_EQ(
      0, RunTool({"in.imf", "to-dangling.imf", "/keepall"}, dir.path()).status);
  EXPECT_EQ(song, ReadFile(dir.File("sub/made.imf")));
  ASSERT_EQ(0, stat(dir.File("sub/made.imf").c_str(), &st));
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);
  for (const char* link : {"link.imf", "sub/dangling.imf", "to-dangling.imf"}) {
    ASSERT_EQ(0, lstat(dir.File(link).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }

  // A folder that may be written but not read cannot be flushed; the file
  // in it is, and the write succeeds.
  mkdir(dir.File("sub/writeonly").c_str(), 0300);
  ToolLimits unprivileged;
  // Root could read the folder despite its mode 0300, and the case would not arise.
  unprivileged.unprivileged = true;
  ASSERT_EQ(0, RunTool({"in.imf", "sub/writeonly/out.imf", "/keepall"},
                       dir.path(), unprivileged)
                   .status);
  EXPECT_EQ(song, ReadFile(dir.File("sub/writeonly/out.imf")));

  // Input and output may be the same file.
  ASSERT_EQ(0, RunTool({"in.imf", "in.imf", "/keepall", "/chunk"}, dir.path()).status);
  // The chunk of the 8-byte song is its length word and then the song unchanged. It comes out
  // whole only if the input is not cut to nothing before it has been read.
  Bytes chunk = {8, 0};
  chunk.insert(chunk.end(), song.begin(), song.end());
  EXPECT_EQ(chunk, ReadFile(dir.File("in.imf")));

  // No temporary file is left behind.
  EXPECT_EQ((std::vector<std::string>{"in.imf", "link.imf", "new.imf", "sub",
                                      "target.imf", "to-dangling.imf"}),
            ListFolder(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"dangling.imf", "made.imf", "writeonly"}),
            ListFolder(dir.File("sub")));
}

TEST(CliTest, RunningOutOfMemoryIsReportedOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // Its shadow memory reserves a huge range of addresses at start, so the tool would fail before
  // it reached the code under test.
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  // With the address space capped, loading 64 MiB whole fails (a run that
  // writes a chunk loads the song whole); loading 20 MiB works but FixDro's
  // second array does not, and the run goes on.
  ToolLimits capped;
  // 40 MiB, chosen between the sizes below: 64 MiB cannot be loaded whole, one array of 20 MiB
  // can, and a second of 20 MiB no longer fits beside the first and the program itself.
  capped.memoryLimit = 40 << 20;
  TempDir dir;
  WriteFile(dir.File("big.imf"), Bytes(64 << 20, 0));
  ToolResult result =
      RunTool({"big.imf", "out.imf", "/chunk"}, dir.path(), capped);
  EXPECT_EQ(std::string(kBanner) +
                "Loading IMF song from big.imf\n"
                "ERROR: out of memory while reading big.imf\n",
            result.out);
  EXPECT_EQ(1, result.status);
  EXPECT_FALSE(FileExists(dir.File("out.imf")));

  // A run without an edit streams the song through a few blocks whatever
  // removal steps it keeps, so the same song goes through under the same
  // cap: copied, or crushed to its one distinct write.
  const std::pair<const char*, size_t> streamed[] = {
      {"/keepall", 64 << 20}, {"/nochunk", 4}, {"/keepfirst", 4}};
  // The second number is the size of the output. The input is one write, register 0 to 0 with no
  // delay, repeated 16777216 times: /keepall copies all 64 MiB, and the other two options leave a
  // single Command of 4 bytes.
  for (const auto& [option, size] : streamed) {
    SCOPED_TRACE(option);
    result = RunTool({"big.imf", "out.imf", option}, dir.path(), capped);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(Bytes(size, 0), ReadFile(dir.File("out.imf")));
  }

  WriteFile(dir.File("mid.imf"), Bytes(20 << 20, 0));
  // Here the shortage is not fatal: FixDro gives up, the song keeps its 20971520 bytes, as the
  // equal sizes in its message show, and the run still writes it and ends with 0.
  result = RunTool({"mid.imf", "out.imf", "/keepall", "/fixdro"}, dir.path(),
                   capped);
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

namespace {

// The whole of standard error in the runs that drop notes, so a second copy or any further message
// fails the comparison.
const char kDroppedNote[] =
    "Note: the song plays notes on the first channel, which this run drops: "
    "give /keepfirst to keep it\n";

// One song, in some form, with the options it is run with. Both streams are compared in full, so
// an empty err demands silence.
struct NoteCase {
  const char* name;
  Bytes input;
  std::vector<std::string> args;  // after "in.imf"
  std::string out;                // after the banner, exactly as ever
  std::string err;
};

// A note on the first channel, one on the second.
const Commands kBothChannels = {
    {0xA0, 0x44, 0}, {0xB0, 0x32, 10}, {0xA1, 0x44, 0}, {0xB1, 0x32, 5}};

}  // namespace

// A song that plays on the first channel is told, on standard error, that
// the run drops it, whatever form it comes in and whether it streams; a
// capture has said so on standard output already.
TEST(CliTest, DroppedNotesOfTheFirstChannelAreNotedOnStandardError) {
  // The lines of a run with the default options. kBothChannels loses its two Commands on 0xA0 and
  // 0xB0, 4 bytes each, and the later steps find nothing more in what is left.
  const std::string removed =
      "RemoveFirstVoice removed 8 bytes (2 commands).\n"
      "RemoveDummyCommands removed 0 bytes (0 commands).\n"
      "RemoveRedundantCommands removed 0 bytes (0 commands).\n";
  // The same without the first line, since /keepfirst skips that step.
  const std::string kept =
      "RemoveDummyCommands removed 0 bytes (0 commands).\n"
      "RemoveRedundantCommands removed 0 bytes (0 commands).\n";
  const std::string plain = "Writing IMF song to out.imf (as plain IMF data)\n";
  const std::string loading = "Loading IMF song from in.imf\n";
  const Bytes commands = CommandBytes(kBothChannels);
  Dro2 capture;
  // Index 0 stands for 0xB0 and index 1 for 0xB1, so the two pairs write 0x20, the key-on bit, to
  // both channels. Neither index equals the delay codes 0x03 and 0x04, so both pairs count as
  // writes.
  capture.codemap = {0xB0, 0xB1};
  capture.pairs = {0, 0x20, 1, 0x20};
  // The note depends on a key-on, bit 0x20 of register 0xB0, and not on any write to the channel:
  // 0x32 has the bit set and 0x12 does not. The song with 0x12 thus loses the same 8 bytes without
  // a note.
  const NoteCase cases[] = {
      {"plain, streamed", PlainFile(kBothChannels), {"out.imf"},
       loading + removed + plain, kDroppedNote},
      {"plain, loaded whole for /truncate", PlainFile(kBothChannels),
       {"out.imf", "/truncate", "0", "12"},
       loading + "Truncating IMF, keeping samples from 0 until 12 \n" +
           "RemoveFirstVoice removed 8 bytes (2 commands).\n"
           "RemoveDummyCommands removed 0 bytes (0 commands).\n"
           // The cut ends on the registers' state: a repeat of a write.
           "RemoveRedundantCommands removed 4 bytes (1 commands).\n" +
           plain,
       kDroppedNote},
      {"AUDIOT chunk", ChunkFile(commands), {"out.imf"},
       loading + removed +
           "Writing IMF song to out.imf (as AUDIOT chunk)\n",
       kDroppedNote},
      {"ZRT", ZrtFile(560, {2, 10, 0xA0, 0x44, 0xB0, 0x32, 2, 5, 0xA1, 0x44,
                            0xB1, 0x32}),
       {"out.imf"}, loading + removed + "Writing IMF song to out.imf (as ZRT file)\n",
       kDroppedNote},
      {"/keepfirst", PlainFile(kBothChannels), {"out.imf", "/keepfirst"},
       loading + kept + plain, ""},
      {"/keepall", PlainFile(kBothChannels), {"out.imf", "/keepall"},
       loading + plain, ""},
      {"first channel written, never keyed",
       PlainFile({{0xA0, 0x44, 0}, {0xB0, 0x12, 10}, {0xB1, 0x32, 5}}),
       {"out.imf"}, loading + removed + plain, ""},
      {"a capture says so on standard output", Dro2File(capture), {"out.imf"},
       loading +
           "Imported a DRO 2.0 capture at 560 Hz, writes kept: 2, dropped: 0\n"
           "The capture plays notes on the first channel, which this run "
           "drops: give /keepfirst to keep it\n"
           "RemoveFirstVoice removed 4 bytes (1 commands).\n" +
           kept + plain,
       ""},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ToolResult result =
        ExpectToolRun(OnInput(dir, c.input, c.args), dir.path(), c.out, 0);
    EXPECT_EQ(c.err, result.err);
  }
}

// Once a run, however many of its songs play on the first channel.
TEST(CliTest, EverySongOfAnArchiveGivesTheNoteOnce) {
  TempDir dir;
  std::vector<Bytes> chunks = SmallArchiveChunks();
  // Two chunks are replaced, the last and the third from the end, before the archive is joined, so
  // that its offsets fit the new sizes.
  chunks.back() = SongChunk(CommandBytes(kBothChannels), "LAST");
  chunks[chunks.size() - 3] = SongChunk(CommandBytes(kBothChannels), "FIRST");
  WritePair(dir.path(), JoinChunks(chunks));
  // With /song all the output argument is a folder, made here before the run.
  mkdir(dir.File("songs").c_str(), 0755);
  ToolResult result = RunTool({"AUDIOT.TST", "songs", "/song", "all"}, dir.path());
  EXPECT_EQ(0, result.status) << result.out;
  // An exact match, so both a missing note and a repeated one fail.
  EXPECT_EQ(kDroppedNote, result.err) << result.out;
  // A single song taken from the archive must give the same note as a whole run does.
  result = RunTool({"AUDIOT.TST", "out.imf", "/song", "2"}, dir.path());
  EXPECT_EQ(0, result.status) << result.out;
  EXPECT_EQ(kDroppedNote, result.err) << result.out;
}
