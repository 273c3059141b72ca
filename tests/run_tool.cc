/*
 * Runs a command-line tool as a child process for the tests, collects what it prints and how it
 * ends, and checks the files it leaves. StartTool forks; the child wires up its descriptors,
 * limits, signals and environment and then replaces itself with the tool, while the parent keeps
 * the read ends of two pipes. FinishTool drains both pipes, closes them and reaps the child, so a
 * started run goes to it once. Around this sit scratch folders, a search for the tool's temporary
 * files, runs under strace, and lookups of real data folders that may be absent.
 */
#include "tests/run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

const char kNamedTemporarySwitch[] = "QUILLBARROW_TEST_NAMED_TEMPORARY";

// Filled in by a call at start-up, so a static initialiser in another source file cannot count on
// it being ready.
const std::string kBanner = [] {
  const std::string title = "Brannoxel's Quillbarrow v" QB_VERSION;
  return title + "\n" + std::string(title.size(), '=') + "\n\n";
}();

namespace {

// What lets root write where the permission bits say no: overriding them,
// reading and searching past them, acting as every file's owner.
constexpr int kPermissionCapabilities[] = {CAP_DAC_OVERRIDE,
                                           CAP_DAC_READ_SEARCH, CAP_FOWNER};
constexpr int kChildCannotStart = 127;
constexpr int kShellSignalBase = 128;

// Says on the child's standard output why it cannot run the tool, and ends
// it. Standard output is the pipe the test reads, so the reason shows in the
// failed comparison instead of a bare status 127.
[[noreturn]] void FailChild(const char* what) {
  // The message takes its reason from errno, so a caller must come here straight from the failed
  // call, with nothing in between that could change errno.
  char line[512];
  int size =
      std::snprintf(line, sizeof line, "could not start the tool: %s: %s\n",
                    what, std::strerror(errno));
  if (size > 0) (void)!write(STDOUT_FILENO, line, static_cast<size_t>(size));
  // Not exit(): that would run the exit handlers and flush the stdio buffers that the child copied
  // from the test process.
  _exit(kChildCannotStart);
}

void SetLimit(int resource, size_t amount, const char* what) {
  // Soft and hard limit are the same, so an ordinary process cannot raise the limit again once it
  // is set.
  rlimit limit{amount, amount};
  if (setrlimit(resource, &limit) != 0) FailChild(what);
}

// The test's own process may ignore or catch signals (a background job
// ignores SIGINT); the tool starts as it would from a shell prompt.
void ResetSignals(bool ignoreFileSizeSignal) {
  // An exec puts caught signals back to their default but leaves ignored ones ignored, so they are
  // reset here. The calls for SIGKILL and SIGSTOP fail, which does no harm.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  // After the loop, which would undo it. The ignored state lasts through the exec, and a write
  // past the file size limit then returns EFBIG instead of ending the tool.
  if (ignoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
  // The mask of blocked signals lasts through an exec as well, so it is emptied too.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Dropped from the bounding set, they are gone from the program run next.
void DropPermissionCapabilities() {
  for (int capability : kPermissionCapabilities) {
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
      FailChild("dropping the capabilities that pass over file permissions");
  }
}

// A pipe whose reading end is gone: a write to it fails with EPIPE, or
// raises SIGPIPE, at once.
void PutBrokenPipeOnOutput() {
  // Where standard input or error was closed just before, the new pipe takes those free numbers.
  // Both of its own descriptors are closed again below, so they end up closed as asked.
  int fds[2];
  if (pipe(fds) != 0) FailChild("a pipe for standard output");
  close(fds[0]);
  if (dup2(fds[1], STDOUT_FILENO) < 0) FailChild("a broken pipe as output");
  close(fds[1]);
}

void SetUpStandardDescriptors(const ToolLimits& limits, int outFd,
                              int errFd) {
  // Standard output comes first, because FailChild writes its reason there. Until this succeeds
  // there is nowhere to report to, hence the bare exit.
  if (dup2(outFd, STDOUT_FILENO) < 0) _exit(kChildCannotStart);
  if (dup2(errFd, STDERR_FILENO) < 0) FailChild("a pipe for standard error");
  // When the pipe already has the wanted number, dup2 changes nothing, and closing it would lose
  // standard error.
  if (errFd != STDERR_FILENO) close(errFd);
  if (limits.outputAlsoOn >= 0 && dup2(outFd, limits.outputAlsoOn) < 0)
    FailChild("another descriptor of the output pipe");
  // Closed only now that both copies are made, and kept if it is itself one of the wanted numbers.
  // A spare write end would otherwise pass through the exec into the tool.
  if (outFd != STDOUT_FILENO && outFd != limits.outputAlsoOn) close(outFd);
  // If the test itself runs with standard input closed, open may return 0 here. That descriptor is
  // then already in place and must stay open.
  int nullFd = open("/dev/null", O_RDONLY);
  if (nullFd < 0 || dup2(nullFd, STDIN_FILENO) < 0)
    FailChild("/dev/null as standard input");
  if (nullFd != STDIN_FILENO) close(nullFd);
}

// Last before the tool starts: from here on the child cannot say why it
// fails.
void CloseStandardDescriptors(const ToolLimits& limits) {
  if (limits.closeInput) close(STDIN_FILENO);
  if (limits.closeErrors) close(STDERR_FILENO);
  if (limits.output == ToolOutput::kBrokenPipe) PutBrokenPipeOnOutput();
  if (limits.output == ToolOutput::kClosed) close(STDOUT_FILENO);
}

[[noreturn]] void RunChild(const std::vector<std::string>& args,
                           const std::string& directory,
                           const ToolLimits& limits, int outFd, int errFd) {
  SetUpStandardDescriptors(limits, outFd, errFd);
  std::string tool = ToolPath();
  std::vector<char*> argv;
  argv.push_back(&tool[0]);
  // execv wants pointers to writable characters, so the arguments are copied. The pointers in argv
  // lead into these strings, which must not be changed or resized after this.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // This comes before execv, so a relative path in QB_TOOL is looked up from `directory`.
  if (chdir(directory.c_str()) != 0) FailChild(directory.c_str());
  SetLimit(RLIMIT_CORE, 0,
           "core file limit");  // a tool killed here leaves no core file
  // For this limit and the two below, 0 leaves in force whatever the test process passed on.
  if (limits.memoryLimit != 0)
    SetLimit(RLIMIT_AS, limits.memoryLimit, "memory limit");
  if (limits.fileSizeLimit != 0)
    SetLimit(RLIMIT_FSIZE, limits.fileSizeLimit, "file size limit");
  if (limits.cpuSeconds != 0)
    SetLimit(RLIMIT_CPU, limits.cpuSeconds, "CPU time limit");
  // Before alarm(), so that SIGALRM is neither blocked nor ignored when the watchdog fires.
  ResetSignals(limits.ignoreFileSizeSignal);
  // Only a privileged process may shrink its bounding set, and other users are held by the
  // permission bits anyway.
  if (limits.unprivileged && geteuid() == 0) DropPermissionCapabilities();
  // A pending alarm lasts through the exec, so it counts against the tool. With SIGALRM (14) at
  // its default, FinishTool reports such a run as 128 + 14 = 142.
  if (limits.watchdogSeconds != 0) alarm(limits.watchdogSeconds);
  if (limits.namedTemporaries) setenv(kNamedTemporarySwitch, "1", 1);
  for (const std::string& setting : limits.environment) {
    // Splits at the first equals sign: "A=b=c" sets A to "b=c". Each entry needs one. These
    // settings come last, so they win over inherited values and over the switch set above.
    size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(),
           setting.substr(equals + 1).c_str(), 1);
  }
  CloseStandardDescriptors(limits);
  // Passes on the current environment, with the settings made above, and returns only if it fails.
  execv(tool.c_str(), argv.data());
  FailChild(tool.c_str());
}

}  // namespace

std::string ToolPath() {
  const char* other = std::getenv("QB_TOOL");
  // An empty QB_TOOL counts as unset.
  return other != nullptr && other[0] != '\0' ? other : QB_TOOL_PATH;
}

bool ToolIsWindowsBuild() {
  const char* windows = std::getenv("QB_TOOL_WINDOWS");
  return windows != nullptr && windows[0] != '\0';
}

RunningTool StartTool(const std::vector<std::string>& args,
                      const std::string& directory, const ToolLimits& limits) {
  int outFds[2], errFds[2];
  // FinishTool knows a run that did not start by its negative pid.
  if (pipe(outFds) != 0) return {-1, -1, -1};
  if (pipe(errFds) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    return {-1, -1, -1};
  }
  // Empties the stdio buffers before fork copies them, so the child holds no unprinted text of the
  // test's.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The tool must not hold a read end of its own output, or a write after the test closes its
    // end would not fail.
    close(outFds[0]);
    close(errFds[0]);
    RunChild(args, directory, limits, outFds[1], errFds[1]);
  }
  // The parent has to drop its write ends: a pipe reports its end only when no write end is left,
  // so ReadOutputs would otherwise wait forever.
  close(outFds[1]);
  close(errFds[1]);
  return {pid, outFds[0], errFds[0]};
}

namespace {

// Reads both pipes as the tool fills them, so that neither can stall it,
// until both are closed.
void ReadOutputs(const RunningTool& run, ToolResult& result) {
  pollfd fds[] = {{run.outFd, POLLIN, 0}, {run.errFd, POLLIN, 0}};
  std::string* texts[] = {&result.out, &result.err};
  size_t open = 2;
  char buffer[4096];
  while (open != 0) {
    // No timeout: this ends when every process holding a write end has closed it, including any
    // the tool started that inherited one.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data makes read return 0,
      // which is how the end is noticed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
        continue;
      }
      close(fds[i].fd);
      // poll skips negative descriptors, so the finished pipe drops out while the other is still
      // read.
      fds[i].fd = -1;
      --open;
    }
  }
  // Closes what is left when poll failed; after a normal end both are already -1.
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
}

}  // namespace

ToolResult FinishTool(const RunningTool& run) {
  // The status stays -1, which no exit status or signal can produce, when the tool was not started
  // or could not be waited for.
  ToolResult result{"", "", -1};
  if (run.pid < 0) return result;
  // Before waitpid: a tool blocked on a full pipe would not end, and the wait would not return.
  ReadOutputs(run, result);
  std::fputs(result.err.c_str(), stderr);
  int wstatus = 0;
  if (waitpid(run.pid, &wstatus, 0) != run.pid) return result;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // A tool ended by SIGKILL (9) gives 128 + 9 = 137.
  if (WIFSIGNALED(wstatus))
    result.status = kShellSignalBase + WTERMSIG(wstatus);
  return result;
}

ToolResult RunTool(const std::vector<std::string>& args,
                   const std::string& directory, const ToolLimits& limits) {
  return FinishTool(StartTool(args, directory, limits));
}

TempDir::TempDir() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  pattern += "/quillbarrow-test-XXXXXX";
  // mkdtemp writes the chosen characters over XXXXXX in `pattern` itself, which afterwards names
  // the new folder. Fatal assertions cannot be used in a constructor, so a failure is recorded and
  // the test goes on.
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder " << pattern << ": "
                  << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave folders without write permission, from which rm could not delete, so that is
  // given back first. The semicolon makes rm's status the one that counts.
  std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) std::perror("rm");
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

namespace {

constexpr char kTempPrefix[] = ".quillbarrow-";
constexpr int kOpenFoldersWhileWalking = 16;

bool IsTempName(const std::string& name) {
  // The array's size includes the closing NUL, hence the - 1. A name shorter than the prefix
  // compares unequal.
  return name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) == 0;
}

// nftw hands its callback no argument of the caller's, so the list to fill is passed through this
// pointer. It is set only while TempFilesUnder runs, which therefore must not run on two threads
// at once.
std::vector<std::string>* tempFilesFound;

int NoteTempFile(const char* path, const struct stat*, int, FTW* at) {
  if (IsTempName(path + at->base)) tempFilesFound->push_back(path);
  return 0;
}

}  // namespace

std::string MaskTempNames(std::string text) {
  const std::string prefix = kTempPrefix;
  constexpr size_t kRandomChars = 6;
  for (size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    // For ".quillbarrow-aB3dE9" at 0 the random part starts at 13, and 13 + 6 = 19 characters are
    // there, so it becomes ".quillbarrow-XXXXXX". A name cut off earlier is left alone. The length
    // stays the same, so the search can go on from `at`.
    size_t random = at + prefix.size();
    if (random + kRandomChars <= text.size())
      text.replace(random, kRandomChars, std::string(kRandomChars, 'X'));
  }
  return text;
}

std::vector<std::string> TempFilesUnder(const std::string& folder) {
  std::vector<std::string> found;
  // FTW_CHDIR moves the whole process's working directory during the walk, and FTW_PHYS keeps it
  // from following symbolic links.
  tempFilesFound = &found;
  // Into each folder in turn, so that paths longer than PATH_MAX are seen.
  nftw(folder.c_str(), NoteTempFile, kOpenFoldersWhileWalking,
       FTW_PHYS | FTW_CHDIR);
  tempFilesFound = nullptr;
  return found;
}

namespace {

// Keeps the shell from expanding anything in `s`, which must not contain a single quote itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

bool StraceWorks() {
  // Traces a real program, since strace may be installed where tracing is not permitted.
  return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

int RunTraced(const std::string& directory,
              const std::vector<std::string>& args, const std::string& trace,
              const std::string& inject, const std::string& log, bool named) {
  // Leak detection does not work under ptrace, so it is turned off for sanitizer builds; the
  // caller's own ASAN_OPTIONS follow it. `trace` and `inject` reach the shell unquoted. The cd
  // comes first, so a relative `log` lands in `directory`.
  std::string command = "cd " + Quoted(directory) + " && " +
                        (named ? std::string(kNamedTemporarySwitch) + "=1 " : "") +
                        "ASAN_OPTIONS=detect_leaks=0:$ASAN_OPTIONS strace -f "
                        "-qq -o " + Quoted(log) + " -e trace=" + trace +
                        (inject.empty() ? "" : " -e inject=" + inject) + " " +
                        Quoted(ToolPath());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  // This is the wait status from system(), not a plain exit code: a shell that exits with 1 gives
  // 256 on Linux.
  return std::system((command + " >out.txt 2>/dev/null").c_str());
}

size_t CountTracedCalls(const std::string& log, const std::string& name) {
  std::ifstream in(log);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, call;
    // With -f and -o each line starts with the process id, as in "1234 openat(AT_FDCWD, ...".
    // Matching the name with its parenthesis keeps "open" from counting "openat", and a "<...
    // write resumed>" line does not count a call twice.
    words >> pid >> call;
    if (call.compare(0, name.size() + 1, name + "(") == 0) ++count;
  }
  return count;
}

// Whether `pid` has an unnamed file of `directory` open (O_TMPFILE), which
// its list of open files shows as "DIRECTORY/#INODE (deleted)", that holds
// a byte.
bool HasUnnamedFileWritten(int pid, const std::string& directory) {
  // The links in /proc show resolved paths, so symbolic links in `directory` must be resolved
  // before comparing. realpath allocates the result, which is freed below.
  char* real = realpath(directory.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string prefix = std::string(real) + "/#";
  std::free(real);
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : ListFolder(fds)) {
    char link[PATH_MAX];
    ssize_t size = readlink((fds + "/" + fd).c_str(), link, sizeof link - 1);
    struct stat st;
    // readlink adds no closing NUL, so the string is built from the returned size. stat on the
    // /proc entry reaches the open file itself, although it has no name in the folder.
    if (size > 0 && std::string(link, static_cast<size_t>(size))
                            .compare(0, prefix.size(), prefix) == 0 &&
        stat((fds + "/" + fd).c_str(), &st) == 0 && st.st_size > 0)
      return true;
  }
  return false;
}

bool WaitForTempFileWritten(const RunningTool& run,
                            const std::string& directory) {
  // Polls without pausing, so as to return as soon as possible after the first byte is written.
  for (;;) {
    for (const std::string& name : ListFolder(directory)) {
      struct stat st;
      if (IsTempName(name) &&
          stat((directory + "/" + name).c_str(), &st) == 0 && st.st_size > 0)
        return true;
    }
    if (HasUnnamedFileWritten(run.pid, directory)) return true;
    // With WNOHANG waitid also returns 0 when the tool is still running and leaves si_pid at 0, so
    // the pid is what tells the two apart. WNOWAIT leaves an ended tool to be reaped by
    // FinishTool.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(run.pid), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == run.pid)
      return false;
  }
}

Bytes ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty, so a test that must tell absent from empty needs
  // FileExists as well.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListFolder(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives names in no set order; sorting makes the results the same on every file system.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// `dir`, or "" when it is not a folder.
std::string ExistingDir(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : "";
}

bool EndsWithAny(const std::string& name,
                 std::initializer_list<const char*> suffixes) {
  for (const char* suffix : suffixes) {
    size_t length = std::strlen(suffix);
    // Strictly longer, so a file named just ".imf" is not taken for a song, while "a.imf" is.
    if (name.size() > length &&
        name.compare(name.size() - length, length, suffix) == 0)
      return true;
  }
  return false;
}

// Full paths of the files in `dir` whose names end in one of `suffixes`,
// sorted; empty when `dir` is "".
std::vector<std::string> FilesIn(const std::string& dir,
                                 std::initializer_list<const char*> suffixes) {
  std::vector<std::string> files;
  if (dir.empty()) return files;
  for (const std::string& name : ListFolder(dir))
    if (EndsWithAny(name, suffixes)) files.push_back(dir + "/" + name);
  return files;
}

// A folder of real data beside the repository, or the one `variable` in the
// environment names instead.
struct SharedFolder {
  const char* what;      // "songs", as the reasons name it
  const char* variable;  // the environment variable that overrides it
};

constexpr SharedFolder kSongsFolder = {"songs", "QB_SONGS_DIR"};
constexpr SharedFolder kCapturesFolder = {"captures", "QB_CAPTURES_DIR"};
constexpr SharedFolder kArchivesFolder = {"archives", "QB_ARCHIVES_DIR"};
constexpr SharedFolder kMidiFolder = {"midi", "QB_MIDI_DIR"};

// The folder the tests look in, whether it is there or not.
std::string SoughtFolder(const SharedFolder& folder) {
  const char* env = std::getenv(folder.variable);
  // Even an empty value is used: ExistingDir then finds no folder, so setting the variable to
  // nothing makes the data count as absent.
  if (env != nullptr) return env;
  return std::string(QB_SOURCE_DIR "/../shared/") + folder.what;
}

// Names the folder looked in, so that a skipped test says where its data
// was missing, and the variable that points the tests elsewhere.
std::string MissingReason(const SharedFolder& folder) {
  return std::string("no real ") + folder.what + " in " +
         SoughtFolder(folder) + "; set " + folder.variable +
         " to the folder that holds them";
}

}  // namespace

std::string SongsDir() { return ExistingDir(SoughtFolder(kSongsFolder)); }

std::vector<std::string> RealSongs() {
  return FilesIn(SongsDir(), {".imf", ".wlf"});
}

std::string CapturesDir() {
  return ExistingDir(SoughtFolder(kCapturesFolder));
}

std::vector<std::string> RealCaptures() {
  return FilesIn(CapturesDir(), {".dro", ".raw", ".vgm", ".vgz"});
}

std::string ArchivesDir() {
  return ExistingDir(SoughtFolder(kArchivesFolder));
}

std::string MidiDir() { return ExistingDir(SoughtFolder(kMidiFolder)); }

std::vector<std::string> RealMidiSongs() { return FilesIn(MidiDir(), {".mid"}); }

std::string MissingMidiReason() { return MissingReason(kMidiFolder); }

std::string MissingSongsReason() { return MissingReason(kSongsFolder); }
std::string MissingCapturesReason() { return MissingReason(kCapturesFolder); }
std::string MissingArchivesReason() { return MissingReason(kArchivesFolder); }

bool CopyArchive(const std::string& game, const std::string& dir) {
  const std::string archives = ArchivesDir();
  // Without the check for an empty `archives`, the path would become "/" + game, at the root of
  // the file system.
  std::string from = ExistingDir(archives.empty() ? "" : archives + "/" + game);
  if (from.empty()) return false;
  // Reading and writing anew, instead of copying the files with their modes, gives new files the
  // default permissions even where the originals are read-only.
  for (const std::string& name : ListFolder(from))
    WriteFile(dir + "/" + name, ReadFile(from + "/" + name));
  return true;
}

int64_t HeaderLengthMissedBy(const std::string& path) {
  // Goes by the file's name alone, whatever folder it is in.
  return BaseName(path) == "wolf3d.dro" ? 7 : 0;
}

bool SharedFoldersRequired() { return QB_REQUIRE_SHARED; }

std::string DemoSong() { return QB_SOURCE_DIR "/examples/demo.imf"; }

std::string ManualPage() { return QB_SOURCE_DIR "/doc/quillbarrow.1"; }

std::string CompletionScript() {
  return QB_SOURCE_DIR "/completions/quillbarrow.bash";
}

std::vector<std::string> OnInput(const TempDir& dir, const Bytes& input,
                                 const std::vector<std::string>& args) {
  WriteFile(dir.File("in.imf"), input);
  // The name is relative, so the tool has to be run in dir.path() for these arguments to work.
  std::vector<std::string> all = {"in.imf"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

ToolResult RunOnInput(const TempDir& dir, const Bytes& input,
                      const std::vector<std::string>& args) {
  return RunTool(OnInput(dir, input, args), dir.path());
}

ToolResult ExpectToolRun(const std::vector<std::string>& args,
                         const std::string& directory, const std::string& out,
                         int status, const ToolLimits& limits) {
  ToolResult result = RunTool(args, directory, limits);
  // Neither check is fatal, so a failing run shows both its output and its status, and the caller
  // still gets the result.
  EXPECT_EQ(kBanner + out, result.out);
  EXPECT_EQ(status, result.status);
  return result;
}

void ExpectRun(const ToolRunCase& c) {
  SCOPED_TRACE(c.name);
  // A new folder for each case, so no earlier run's output can satisfy or spoil the checks below.
  TempDir dir;
  ExpectToolRun(OnInput(dir, c.input, c.args), dir.path(), c.out, c.status);
  if (c.status == 0)
    EXPECT_EQ(c.output, ReadFile(dir.File(c.outName)));
  else
    EXPECT_FALSE(FileExists(dir.File(c.outName)));
}

void ExpectFileRuns(const std::vector<FileRunCase>& cases) {
  for (const FileRunCase& c : cases) {
    // OnInput puts "in.imf" in front of these, which makes the command line `in.imf out.imf
    // <options>`.
    std::vector<std::string> args = {"out.imf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ExpectRun({c.name, c.input, args, c.out, c.status, "out.imf", c.output});
  }
}

std::map<std::string, Bytes> Snapshot(const std::string& dir) {
  constexpr off_t kReadUpTo = off_t{1} << 20;
  std::map<std::string, Bytes> files;
  DIR* d = opendir(dir.c_str());
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is recorded with its target's
    // bytes, and a dangling one is passed over.
    if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    // A large one, sparse, by its size alone.
    std::string size = "size " + std::to_string(st.st_size);
    // The limit is 1048576 bytes: a file of just that size is read whole, while one a byte longer
    // is stored as the text "size 1048577". A change to such a file that keeps its length does not
    // show.
    files[name] = st.st_size <= kReadUpTo ? ReadFile(dir + "/" + name)
                                          : Bytes(size.begin(), size.end());
  }
  closedir(d);
  return files;
}
