#ifndef QUILLBARROW_TESTS_RUN_TOOL_H_
#define QUILLBARROW_TESTS_RUN_TOOL_H_

// Helpers for tests that run the built binary against files on disk.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/test_util.h"

/// What every run prints first: the title with the build's version,
/// underlined to its length.
extern const std::string kBanner;

struct ToolResult {
  std::string out;  // everything printed on standard output
  std::string err;  // everything printed on standard error
  int status;  // exit status; 128 + the signal that ended it, as in a shell
};

/// Where the tool's standard output goes.
enum class ToolOutput {
  kToTest,      // a pipe the test reads: ToolResult::out
  kClosed,      // closed, as `>&-` leaves it
  kBrokenPipe,  // a pipe whose reading end is closed, as `| true` leaves it
};

/// How the tool's process is set up before it starts.
struct ToolLimits {
  /// For a root caller: run without the powers that pass over file
  /// permissions, so that a folder or file the tool may not write stops it
  /// as it would stop any user.
  bool unprivileged = false;
  size_t memoryLimit = 0;     // caps the address space, in bytes, when set
  size_t fileSizeLimit = 0;  // caps each written file, in bytes, when set
  bool ignoreFileSizeSignal = false;  // a write past the cap then fails
  unsigned cpuSeconds = 0;  // caps the CPU time, soft and hard alike, when set
  unsigned watchdogSeconds = 0;  // SIGALRM ends a run that takes longer
  bool closeInput = false;       // standard input closed, not /dev/null
  bool closeErrors = false;      // standard error closed
  ToolOutput output = ToolOutput::kToTest;
  int outputAlsoOn = -1;  // another descriptor of the test's pipe, when set
  /// Makes every new file of the tool a named temporary one, as on a file
  /// system without unnamed files (O_TMPFILE).
  bool namedTemporaries = false;
  std::vector<std::string> environment;  // more "NAME=value" for the tool
};

/// The switch in the tool's environment that makes its new files named
/// temporary ones from the start, as on a file system without unnamed
/// files.
extern const char kNamedTemporarySwitch[];

/// The built tool, or the other build that QB_TOOL in the environment
/// names.
std::string ToolPath();

/// Whether the tool run is the Windows build under Wine, as QB_TOOL_WINDOWS
/// in the environment says (tests/run-under-wine sets it): a signal then
/// reaches it as Windows has it, SIGINT as Ctrl-C and the others as an end
/// it cannot catch.
bool ToolIsWindowsBuild();

/// Runs the tool with `args` in `directory`, standard input from /dev/null,
/// standard output and standard error each on a pipe of its own (standard
/// error also copied to the test's, where a sanitizer's report shows),
/// every signal at its default action. A child that cannot start prints why
/// and exits 127. QB_TOOL in the environment names another build of the tool
/// to run.
ToolResult RunTool(const std::vector<std::string>& args,
                   const std::string& directory, const ToolLimits& limits = {});

/// Runs the tool as RunTool does and checks that it printed the banner and
/// then `out` on standard output and ended with `status`. Returns the run,
/// for the checks a case adds (standard error, the files it left). The
/// end-to-end tables check their runs through it, each case under its
/// SCOPED_TRACE.
ToolResult ExpectToolRun(const std::vector<std::string>& args,
                         const std::string& directory, const std::string& out,
                         int status, const ToolLimits& limits = {});

/// A run of the tool going on in the background.
struct RunningTool {
  int pid;
  int outFd;  // the read end of its standard output
  int errFd;  // and of its standard error
};
RunningTool StartTool(const std::vector<std::string>& args,
                      const std::string& directory,
                      const ToolLimits& limits = {});
/// Reads the rest of its output and waits for it to end.
ToolResult FinishTool(const RunningTool& run);

/// Whether strace can trace a program here.
bool StraceWorks();

/// Runs the tool as `args` in `directory` under strace, which traces the
/// calls `trace` into `log` and does `inject` (as its -e inject= takes it,
/// or ""), with named temporary files when `named` (kNamedTemporarySwitch).
/// Standard output goes to out.txt in `directory`, standard error nowhere.
/// Returns the shell's status.
int RunTraced(const std::string& directory,
              const std::vector<std::string>& args, const std::string& trace,
              const std::string& inject, const std::string& log = "/dev/null",
              bool named = false);

/// How many calls of `name` the strace log at `log` shows.
size_t CountTracedCalls(const std::string& log, const std::string& name);

/// A fresh directory that is removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// One run of the tool on a file: `input` is written as in.imf in a fresh
/// folder and the tool runs as `in.imf <args>`.
struct ToolRunCase {
  const char* name;
  Bytes input;
  std::vector<std::string> args;  // after "in.imf"
  std::string out;                // standard output after the banner
  int status;
  std::string outName;  // the output the run writes
  Bytes output;  // the output when the run succeeds; a failed run must not
                 // create it
};

/// Writes `input` as in.imf in `dir` and returns the arguments
/// `in.imf <args>`.
std::vector<std::string> OnInput(const TempDir& dir, const Bytes& input,
                                 const std::vector<std::string>& args);

/// Writes `input` as in.imf in `dir` and runs the tool there as
/// `in.imf <args>`.
ToolResult RunOnInput(const TempDir& dir, const Bytes& input,
                      const std::vector<std::string>& args);

/// Runs the case and checks its standard output, its status and its output.
void ExpectRun(const ToolRunCase& c);

/// The same with the output named out.imf: the tool runs as
/// `in.imf out.imf <options>`.
struct FileRunCase {
  const char* name;
  Bytes input;
  std::vector<std::string> options;
  std::string out;  // standard output after the banner
  int status;
  Bytes output;  // out.imf when the run succeeds; a failed run must not create it
};

/// Runs each case and checks its output, status and output file.
void ExpectFileRuns(const std::vector<FileRunCase>& cases);

/// The names in `directory`, sorted, but . and ..; empty when it cannot be
/// read.
std::vector<std::string> ListFolder(const std::string& directory);

bool FileExists(const std::string& path);
/// `text` with the random part of each temporary file's name written as
/// XXXXXX, so that a message naming one can be compared.
std::string MaskTempNames(std::string text);
/// The temporary files of the tool's replacements anywhere under `folder`.
std::vector<std::string> TempFilesUnder(const std::string& folder);
/// Waits until `run` has created its temporary file in `directory`, named
/// or unnamed (seen among its open files), and written into it. Returns
/// false if the tool ends first.
bool WaitForTempFileWritten(const RunningTool& run,
                            const std::string& directory);
Bytes ReadFile(const std::string& path);

/// Every regular file in `dir` with its bytes (folders and pipes aside; one
/// past 1 MiB by its size alone): what a refused run must leave as it was.
std::map<std::string, Bytes> Snapshot(const std::string& dir);
void WriteFile(const std::string& path, const Bytes& bytes);

/// The real songs folder beside the repository, or "" when it is absent
/// (QB_SONGS_DIR in the environment overrides it).
std::string SongsDir();
/// Full paths of the real songs (.imf and .wlf), sorted; empty when absent.
std::vector<std::string> RealSongs();
/// The example song shipped with the project.
std::string DemoSong();
/// The manual page shipped with the project.
std::string ManualPage();
/// The bash completion script of the source tree.
std::string CompletionScript();

/// The real captures folder beside the repository, or "" when it is absent
/// (QB_CAPTURES_DIR in the environment overrides it).
std::string CapturesDir();
/// Full paths of the real captures (.dro, .raw, .vgm and .vgz), sorted;
/// empty when absent.
std::vector<std::string> RealCaptures();
/// How many ms the nearest reading of the real capture at `path` lasts
/// beyond the length its header gives: 0 for all but the DRO 0.1 capture
/// wolf3d.dro, which no reading of its data matches (SOURCES.md).
int64_t HeaderLengthMissedBy(const std::string& path);

/// The real game audio archives folder beside the repository, one folder
/// per game, or "" when it is absent (QB_ARCHIVES_DIR in the environment
/// overrides it).
std::string ArchivesDir();

/// The real MIDI folder beside the repository, or "" when it is absent
/// (QB_MIDI_DIR in the environment overrides it), and the full paths of
/// its songs (.mid), sorted; empty when absent.
std::string MidiDir();
std::vector<std::string> RealMidiSongs();
std::string MissingMidiReason();

/// Why a test that needs the real songs, captures or archives cannot run:
/// none in the folder it looked in, which the reason names, with the
/// variable that names another.
std::string MissingSongsReason();
std::string MissingCapturesReason();
std::string MissingArchivesReason();

/// Copies every file of the archive folder `game` (as "wolf3d-wl1") into
/// `dir`, writable, so that a test may change them; false when absent.
bool CopyArchive(const std::string& game, const std::string& dir);

/// Whether a missing shared folder fails the tests that need it instead of
/// skipping them: in builds configured with QB_REQUIRE_SHARED=ON, as CI's
/// are, so that a lost folder cannot pass unnoticed.
bool SharedFoldersRequired();

/// Skips the current test, saying `why`, unless `found`; fails it instead
/// where the shared folders are required.
#define REQUIRE_SHARED_FOLDER(found, why)                                 \
  do {                                                                    \
    if (!(found)) {                                                       \
      if (SharedFoldersRequired())                                        \
        GTEST_FAIL() << why << " (required: QB_REQUIRE_SHARED is on)";    \
      GTEST_SKIP() << why;                                                \
    }                                                                     \
  } while (0)

#define REQUIRE_REAL_SONGS() \
  REQUIRE_SHARED_FOLDER(!RealSongs().empty(), MissingSongsReason())

#define REQUIRE_REAL_CAPTURES() \
  REQUIRE_SHARED_FOLDER(!RealCaptures().empty(), MissingCapturesReason())

#define REQUIRE_REAL_MIDI() \
  REQUIRE_SHARED_FOLDER(!RealMidiSongs().empty(), MissingMidiReason())

#define REQUIRE_REAL_ARCHIVES() \
  REQUIRE_SHARED_FOLDER(!ArchivesDir().empty(), MissingArchivesReason())

#endif  // QUILLBARROW_TESTS_RUN_TOOL_H_
