// The tool run every way a Unix tool is run: inputs and outputs of every
// kind (FIFOs, pipes, devices, /dev/stdout, closed descriptors), limits and
// signals, owners and set-ID bits, long and renamed folders, and names that
// hold control characters. Every case checks the exit status, the exact
// standard output, the output file and that no temporary file is left.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_block.h"
#include "tests/capture_files.h"
#include "tests/run_tool.h"

namespace {

// A song each removal pass but one shortens: a first-voice write and a
// repeated value go, and their delays join the writes before them.
const Bytes kSong = {0x21, 1, 5, 0, 0x22, 2, 5, 0, 0x21, 1, 3, 0, 0x20, 7, 1, 0};
const Bytes kCrushed = {0x21, 1, 5, 0, 0x22, 2, 9, 0};
const char kCrushReport[] =
    "RemoveFirstVoice removed 4 bytes (1 commands).\n"
    "RemoveDummyCommands removed 0 bytes (0 commands).\n"
    "RemoveRedundantCommands removed 4 bytes (1 commands).\n";
const Bytes kOldOutput = {'o', 'l', 'd'};

constexpr size_t kMiB = size_t{1} << 20;
// What the tool reads at most from an input that is not a regular file.
constexpr size_t kUnsizedInputLimit = 256 * kMiB;
// Long enough that writing it takes a while after its temporary file
// appears, so that a test can act in between.
constexpr size_t kSlowSongSize = 256 * kMiB;
// A run that hangs is ended by SIGALRM after this long: far beyond what the
// slowest case (256 MiB through a FIFO, under AddressSanitizer, on a machine
// busy with the other tests) takes, so that only a hang trips it.
constexpr unsigned kWatchdogSeconds = 120;

std::string Loading(const std::string& input) {
  return "Loading IMF song from " + input + "\n";
}

std::string Writing(const std::string& output) {
  return "Writing IMF song to " + output + " (as plain IMF data)\n";
}

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Runs `body` in a process of its own, the test's stand-in for another
// program (a writer feeding a FIFO, a reader that stops).
template <typename Body>
pid_t StartHelper(Body body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    body();
    _exit(0);
  }
  return pid;
}

void StopHelper(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool WriteAllTo(int fd, const uint8_t* data, size_t size) {
  while (size != 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Like `cat song > fifo` started after the tool: once the tool waits to
// read (a non-blocking open finds a reader only then), writes `song` and
// then `zeros` zero bytes, and closes at once. Woken by this open, the tool
// runs again only after the writer has gone, as when a short write wins
// the race.
pid_t FeedFifo(const std::string& fifo, const Bytes& song, size_t zeros) {
  return StartHelper([&] {
    constexpr useconds_t kPollMicroseconds = 1000;
    const Bytes block(zeros == 0 ? 0 : kMiB, 0);  // made before, not between
    int fd;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO) return;
      usleep(kPollMicroseconds);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!WriteAllTo(fd, song.data(), song.size())) return;
    while (zeros != 0) {
      size_t part = std::min(zeros, block.size());
      if (!WriteAllTo(fd, block.data(), part)) return;
      zeros -= part;
    }
    close(fd);
  });
}

// A reader that opens the FIFO and goes away without reading.
pid_t StopReadingFifo(const std::string& fifo) {
  return StartHelper([&] { close(open(fifo.c_str(), O_RDONLY)); });
}

// Whether the file at `path` holds `size` zero bytes, read a block at a
// time.
bool HoldsZeros(const std::string& path, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> block(kMiB);
  size_t total = 0, got;
  bool zeros = true;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    for (size_t i = 0; i < got; ++i) zeros &= block[i] == 0;
    total += got;
  }
  std::fclose(file);
  return zeros && total == size;
}

// Makes `folder` and every folder above it, below `root`.
void MakeFolders(const std::string& root, const std::string& folder) {
  for (size_t slash = folder.find('/'); slash != std::string::npos;
       slash = folder.find('/', slash + 1))
    mkdir((root + "/" + folder.substr(0, slash)).c_str(), 0755);
  mkdir((root + "/" + folder).c_str(), 0755);
}

// A relative folder path exactly `length` bytes long, in components of up
// to 250 bytes (a name may have 255).
std::string LongFolder(size_t length) {
  constexpr size_t kComponent = 250;
  std::string folder;
  char letter = 'a';
  while (folder.size() < length) {
    if (!folder.empty()) folder += '/';
    size_t part = std::min(kComponent, length - folder.size());
    folder.append(part, letter++);
  }
  return folder;
}

// Makes `folder` the working folder for its lifetime, so that paths near
// PATH_MAX can be given relative to it.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder)
      : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(0, chdir(folder.c_str()));
  }
  ~WorkingFolder() {
    EXPECT_EQ(0, fchdir(previous_));
    close(previous_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  int previous_;
};

ToolLimits Watched() {
  ToolLimits limits;
  limits.watchdogSeconds = kWatchdogSeconds;
  return limits;
}

void ExpectNoTempFile(const std::string& root) {
  EXPECT_EQ(std::vector<std::string>{}, TempFilesUnder(root));
}

struct InputCase {
  const char* name;
  const char* input;  // "in.fifo" is a FIFO that a writer feeds
  Bytes fed;          // what the writer writes first
  size_t fedZeros;    // and then this many zero bytes
  std::vector<std::string> options;
  std::string out;  // after the banner
  int status;
  Bytes output;  // out.imf after a run that succeeds; else it stays "old"
  int runs;      // the FIFO's writer races the tool: one run rarely shows it
};

}  // namespace

TEST(UnixEdgesTest, InputsOfEveryKindAreReadOnceAndBounded) {
  const std::string endless =
      "ERROR: /dev/zero is not a regular file and goes on past 256 MiB, far "
      "beyond any real song or capture\n";
  const std::string tooLong =
      "ERROR: in.fifo is not a regular file and goes on past 256 MiB, far "
      "beyond any real song or capture\n";
  const std::string zerosCrushed =
      "RemoveFirstVoice removed 0 bytes (0 commands).\n"
      "RemoveDummyCommands removed 268435452 bytes (67108863 commands).\n"
      "RemoveRedundantCommands removed 0 bytes (0 commands).\n";
  const InputCase cases[] = {
      {"FIFO, default run", "in.fifo", kSong, 0, {},
       Loading("in.fifo") + kCrushReport + Writing("out.imf"), 0, kCrushed, 20},
      {"FIFO, /keepall", "in.fifo", kSong, 0, {"/keepall"},
       Loading("in.fifo") + Writing("out.imf"), 0, kSong, 20},
      {"endless device", "/dev/zero", {}, 0, {},
       Loading("/dev/zero") + endless, 1, {}, 1},
      {"FIFO of exactly the limit", "in.fifo", {}, kUnsizedInputLimit, {},
       Loading("in.fifo") + zerosCrushed + Writing("out.imf"), 0,
       {0, 0, 0, 0}, 1},
      {"FIFO one byte past the limit", "in.fifo", {}, kUnsizedInputLimit + 1,
       {}, Loading("in.fifo") + tooLong, 1, {}, 1},
  };
  ToolLimits limits = Watched();
#if !defined(__SANITIZE_ADDRESS__)
  // An input read without bound must not take the machine's memory with it.
  limits.memoryLimit = size_t{1} << 30;
#endif
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < c.runs; ++run) {
      TempDir dir;
      WriteFile(dir.File("out.imf"), kOldOutput);
      ASSERT_EQ(0, mkfifo(dir.File("in.fifo").c_str(), 0644));
      pid_t writer = c.input == std::string("in.fifo")
                         ? FeedFifo(dir.File("in.fifo"), c.fed, c.fedZeros)
                         : -1;
      std::vector<std::string> args = {c.input, "out.imf"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ToolResult result =
          ExpectToolRun(args, dir.path(), c.out, c.status, limits);
      StopHelper(writer);
      EXPECT_EQ(c.status == 0 ? c.output : kOldOutput,
                ReadFile(dir.File("out.imf")));
      ExpectNoTempFile(dir.path());
      if (result.status != c.status) break;  // once is enough to see it
    }
  }
}

namespace {

struct OutputCase {
  const char* name;
  std::string output;  // out.imf holds "old" before the run
  Bytes input;
  ToolLimits limits;
  std::string out;  // after the banner; "" where the output is not the test's
  int status;
  Bytes written;  // out.imf after the run
  std::string folder = "";  // where in.imf and out.imf lie, when not at the top
  std::vector<std::string> options = {"/keepall"};
};

}  // namespace

TEST(UnixEdgesTest, OutputsOfEveryKindAreWrittenOrReportedOnce) {
  // More than a pipe holds, so that a reader who stops is seen.
  const Bytes bigSong = Repeat(kSong, kMiB / kSong.size());
  ToolLimits alsoOn63 = Watched();  // the descriptor bash gives >(...)
  alsoOn63.outputAlsoOn = 63;
  ToolLimits brokenPipe = Watched();
  brokenPipe.output = ToolOutput::kBrokenPipe;
  ToolLimits inputAndOutputClosed = Watched();
  inputAndOutputClosed.closeInput = true;
  inputAndOutputClosed.output = ToolOutput::kClosed;
  ToolLimits allClosed = inputAndOutputClosed;
  allClosed.closeErrors = true;
  // Messages that fill the stream's buffer while the temporary file exists:
  // 4 KiB on a pipe, 8 KiB on a descriptor that was closed.
  const std::string deep = LongFolder(4000);
  const std::string piped = Loading("in.imf") + Writing("/dev/stdout") + AsText(kSong);
  const OutputCase cases[] = {
      {"/dev/stdout, a pipe", "/dev/stdout", kSong, Watched(), piped, 0,
       kOldOutput},
      {"/dev/fd/1", "/dev/fd/1", kSong, Watched(),
       Loading("in.imf") + Writing("/dev/fd/1") + AsText(kSong), 0, kOldOutput},
      {"/dev/fd/63, as >(...) gives it", "/dev/fd/63", kSong, alsoOn63,
       Loading("in.imf") + Writing("/dev/fd/63") + AsText(kSong), 0,
       kOldOutput},
      {"a FIFO whose reader stops", "out.fifo", bigSong, Watched(),
       Loading("in.imf") + Writing("out.fifo") +
           "ERROR: could not write out.fifo\n",
       1, kOldOutput},
      {"standard output a closed pipe", "out.imf", kSong, brokenPipe, "", 0,
       kSong},
      {"standard output a closed pipe, long paths", deep + "/out.imf", kSong,
       brokenPipe, "", 0, kSong, deep},
      {"standard output a closed pipe, written to", "/dev/stdout", kSong,
       brokenPipe, "", 1, kOldOutput},
      {"standard input and output closed", deep + "/out.imf", kSong,
       inputAndOutputClosed, "", 0, kCrushed, deep, {}},
      {"all three closed", deep + "/out.imf", kSong, allClosed, "", 0,
       kCrushed, deep, {}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WorkingFolder here(dir.path());  // the long paths fit only relative
    std::string folder = c.folder.empty() ? "" : c.folder + "/";
    if (!c.folder.empty()) MakeFolders(".", c.folder);
    WriteFile(folder + "in.imf", c.input);
    WriteFile(folder + "out.imf", kOldOutput);
    ASSERT_EQ(0, mkfifo("out.fifo", 0644));
    pid_t reader = c.output == "out.fifo" ? StopReadingFifo("out.fifo") : -1;
    std::vector<std::string> args = {folder + "in.imf", c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult result = RunTool(args, dir.path(), c.limits);
    StopHelper(reader);
    if (c.limits.output == ToolOutput::kToTest)
      EXPECT_EQ(kBanner + c.out, result.out);
    else
      EXPECT_EQ("", result.out);  // nothing reaches the test
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.written, ReadFile(folder + "out.imf"));
    ExpectNoTempFile(".");
  }
}

namespace {

struct EndingCase {
  const char* name;
  int signalNumber;  // sent while the tool writes; 0 for a limit's own
  ToolLimits limits;
};

}  // namespace

TEST(UnixEdgesTest, LimitsAndSignalsRemoveTheTemporaryFile) {
  // Under `ulimit -t 2` the kernel would send SIGKILL at 2 s of CPU; the
  // tool takes the SIGXCPU at 1 s instead. The input is endless in
  // practice: 64 GiB of holes that read as zeros.
  ToolLimits cpuLimit = Watched();
  cpuLimit.cpuSeconds = 2;
  std::vector<EndingCase> cases = {
      {"ulimit -t", 0, cpuLimit},
      {"SIGUSR1", SIGUSR1, Watched()},   {"SIGUSR2", SIGUSR2, Watched()},
      {"SIGALRM", SIGALRM, Watched()},   {"SIGVTALRM", SIGVTALRM, Watched()},
      {"SIGPROF", SIGPROF, Watched()},   {"SIGIO", SIGIO, Watched()},
      {"SIGPWR", SIGPWR, Watched()},     {"SIGSYS", SIGSYS, Watched()},
      {"SIGTRAP", SIGTRAP, Watched()},   {"SIGABRT", SIGABRT, Watched()},
      {"SIGSTKFLT", SIGSTKFLT, Watched()},
      {"SIGRTMIN", SIGRTMIN, Watched()}, {"SIGRTMAX", SIGRTMAX, Watched()},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers catch these to report a crash; sent from outside, the
  // tool still removes its temporary file first.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    cases.push_back({strsignal(s), s, Watched()});
#endif
  TempDir dir;
  WriteFile(dir.File("slow.imf"), Bytes(kSlowSongSize, 0));
  {
    int fd = open(dir.File("endless.imf").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(0, ftruncate(fd, off_t{64} << 30));
    close(fd);
  }
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& left : TempFilesUnder(dir.path()))
      unlink(left.c_str());  // by a case before, so that each shows its own
    WriteFile(dir.File("out.imf"), kOldOutput);
    std::vector<std::string> args = {"slow.imf", "out.imf", "/keepall"};
    if (c.signalNumber == 0) args = {"endless.imf", "out.imf"};
    // An unnamed temporary file goes with the process: the handlers' work
    // shows on a named one.
    ToolLimits limits = c.limits;
    limits.namedTemporaries = true;
    RunningTool run = StartTool(args, dir.path(), limits);
    if (c.signalNumber != 0) {
      bool caughtMidWrite = WaitForTempFileWritten(run, dir.path());
      kill(run.pid, c.signalNumber);
      EXPECT_TRUE(caughtMidWrite);
    }
    ToolResult result = FinishTool(run);
    int ending = c.signalNumber != 0 ? c.signalNumber : SIGXCPU;
    EXPECT_EQ(128 + ending, result.status);
    EXPECT_EQ("", result.out);  // still in its buffer when the signal came
    EXPECT_EQ(kOldOutput, ReadFile(dir.File("out.imf")));
    ExpectNoTempFile(dir.path());
  }
}

namespace {

struct ReplacedCase {
  const char* name;
  std::string folder;  // holds out.imf
  mode_t mode;         // of the old out.imf
  bool givenAway;      // the old out.imf belongs to another user (as root)
  bool renamed;        // the folder is renamed while the tool writes
  int signalNumber;    // then sent, when set
};

// A user and group the test may give a file to when it runs as root.
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12346;

}  // namespace

TEST(UnixEdgesTest, ReplacedFilesKeepTheirModeOwnerAndFolder) {
  const ReplacedCase cases[] = {
      {"set-user-ID", "sub", 04755, false, false, 0},
      {"set-group-ID", "sub", 02750, false, false, 0},
      {"both, another owner", "sub", 06755, true, false, 0},
      {"folder path of 4076 bytes", LongFolder(4076), 0644, false, false, 0},
      // The longest that leaves room for "/o.imf" in PATH_MAX.
      {"folder path of 4089 bytes", LongFolder(4089), 0640, false, false, 0},
      {"folder renamed while written", "sub", 0644, false, true, 0},
      {"folder renamed, then SIGTERM", "sub", 0644, false, true, SIGTERM},
  };
  for (const ReplacedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Every path below is relative: the longest do not fit PATH_MAX behind
    // the scratch folder's own.
    WorkingFolder here(dir.path());
    MakeFolders(".", c.folder);
    const std::string out = c.folder + "/o.imf";
    const bool slow = c.renamed;
    WriteFile("in.imf", slow ? Bytes(kSlowSongSize, 0) : kSong);
    WriteFile(out, kOldOutput);
    struct stat before;
    ASSERT_EQ(0, stat(out.c_str(), &before));
    uid_t owner = before.st_uid;
    gid_t group = before.st_gid;
    if (c.givenAway && geteuid() == 0) {
      owner = kOtherUser;
      group = kOtherGroup;
      ASSERT_EQ(0, chown(out.c_str(), owner, group));
    }
    ASSERT_EQ(0, chmod(out.c_str(), c.mode));

    RunningTool run =
        StartTool({"in.imf", out, "/keepall"}, dir.path(), Watched());
    std::string folderNow = c.folder;
    if (c.renamed) {
      bool caughtMidWrite = WaitForTempFileWritten(run, c.folder);
      folderNow = "moved";
      EXPECT_EQ(0, rename(c.folder.c_str(), folderNow.c_str()));
      if (c.signalNumber != 0) kill(run.pid, c.signalNumber);
      EXPECT_TRUE(caughtMidWrite);
    }
    ToolResult result = FinishTool(run);
    const std::string written = folderNow + "/o.imf";
    EXPECT_EQ(std::vector<std::string>{"o.imf"}, ListFolder(folderNow));
    ExpectNoTempFile(".");
    if (c.signalNumber != 0) {
      EXPECT_EQ(128 + c.signalNumber, result.status);
      EXPECT_EQ("", result.out);
      EXPECT_EQ(kOldOutput, ReadFile(written));
      continue;
    }
    EXPECT_EQ(kBanner + Loading("in.imf") + Writing(out), result.out);
    EXPECT_EQ(0, result.status);
    if (slow)
      EXPECT_TRUE(HoldsZeros(written, kSlowSongSize));
    else
      EXPECT_EQ(kSong, ReadFile(written));
    struct stat after;
    ASSERT_EQ(0, stat(written.c_str(), &after));
    EXPECT_EQ(c.mode, after.st_mode & 07777);
    EXPECT_EQ(owner, after.st_uid);
    EXPECT_EQ(group, after.st_gid);
  }
}

namespace {

struct NameCase {
  const char* name;
  std::string input;  // created holding `song` unless "missing" is in it
  Bytes song;
  std::string output;
  std::vector<std::string> options;
  std::string out;  // after the banner
  int status;
};

}  // namespace

TEST(UnixEdgesTest, ControlCharactersInPathsArePrintedEscaped) {
  const Bytes cutChunk = {16, 0, 0x20, 1, 0, 0, 0x40, 0x3F, 3, 0, 0x60, 0xF0};
  const NameCase cases[] = {
      {"a line break that would fake an error", "in\nERROR: fake.imf", kSong,
       "out.imf", {"/keepall"},
       Loading("in\\nERROR: fake.imf") + Writing("out.imf"), 0},
      {"terminal escapes in the output", "in.imf", kSong,
       "\x1b[31mred\x1b[0m.imf", {"/keepall"},
       Loading("in.imf") + Writing("\\x1b[31mred\\x1b[0m.imf"), 0},
      {"tab, carriage return and delete in a missing input",
       "missing\t\r\x7f.imf", {}, "out.imf", {},
       Loading("missing\\t\\r\\x7f.imf") +
           "ERROR: could not open missing\\t\\r\\x7f.imf\n",
       1},
      {"an output that cannot be created", "in.imf", kSong,
       "missing\x01/out\b.imf", {"/keepall"},
       Loading("in.imf") + Writing("missing\\x01/out\\b.imf") +
           "ERROR: could not create missing\\x01/out\\b.imf\n",
       1},
      {"a form's own error", "cut\x1b.imf", cutChunk, "out.imf", {"/keepall"},
       Loading("cut\\x1b.imf") +
           "ERROR: cut\\x1b.imf is cut short: its chunk length is 16 bytes "
           "but only 10 follow\n",
       1},
      {"a gzip file's error", "packed\x1b.vgz", Gzip(kSong), "out.imf", {},
       Loading("packed\\x1b.vgz") +
           "ERROR: packed\\x1b.vgz is a gzip file that holds plain IMF data, "
           "not a VGM file: unpack it with gunzip first\n",
       1},
      {"/rate on a song", "song\v\f.imf", kSong, "out.imf", {"/rate", "700"},
       Loading("song\\v\\f.imf") +
           "ERROR: /rate applies to DRO, RAW and VGM captures and MIDI files "
           "only, and song\\v\\f.imf is neither\n",
       1},
      {"an option that is a name", "in.imf", kSong, "out.imf",
       {"/keepall\n\a"}, "ERROR: unhandled option: /keepall\\n\\a\n", 1},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.input.find("missing") == std::string::npos)
      WriteFile(dir.File(c.input), c.song);
    std::vector<std::string> args = {c.input, c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ExpectToolRun(args, dir.path(), c.out, c.status, Watched());
    if (c.status == 0)
      EXPECT_EQ(c.song, ReadFile(dir.File(c.output)));
    else
      EXPECT_FALSE(FileExists(dir.File(c.output)));
    ExpectNoTempFile(dir.path());
  }
}

// A read that fails while a plain song streams through the removal passes,
// at each of the tool's reads in turn: the run says so and leaves the old
// output and no temporary file, of either kind.
TEST(UnixEdgesTest, AReadThatFailsMidStreamLeavesNoTemporaryFile) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const Bytes song = Repeat(kSong, 3 * kFileBlockSize / kSong.size() + 1);
  const std::vector<std::string> args = {"in.imf", "out.imf"};
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    TempDir counted;
    WriteFile(counted.File("in.imf"), song);
    RunTraced(counted.path(), args, "read", "", counted.File("calls.log"), named);
    size_t reads = CountTracedCalls(counted.File("calls.log"), "read");
    int failedReads = 0;
    for (size_t n = 1; n <= reads; ++n) {
      SCOPED_TRACE(n);
      TempDir dir;
      WriteFile(dir.File("in.imf"), song);
      WriteFile(dir.File("out.imf"), kOldOutput);
      RunTraced(dir.path(), args, "read",
                "read:error=EIO:when=" + std::to_string(n), "/dev/null", named);
      Bytes out = ReadFile(dir.File("out.txt"));
      if (AsText(out).find("ERROR: could not read in.imf\n") !=
          std::string::npos) {
        ++failedReads;
        EXPECT_EQ(kOldOutput, ReadFile(dir.File("out.imf")));
      }
      EXPECT_EQ((std::vector<std::string>{"in.imf", "out.imf", "out.txt"}),
                ListFolder(dir.path()));
    }
    EXPECT_GE(failedReads, 2);  // the first block, and one while streaming
  }
}
