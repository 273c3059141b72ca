#ifndef QUILLBARROW_TESTS_RUN_TOOL_H_
#define QUILLBARROW_TESTS_RUN_TOOL_H_

// Helpers for tests that run the built binary against files on disk.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_util.h"

/// What every run prints first.
constexpr char kBanner[] =
    "Brannoxel's Quillbarrow v1.4\n============================\n\n";

struct ToolResult {
  std::string out;  // everything printed on standard output
  int status;       // exit status, or -1 if it did not exit normally
};

/// Runs the tool with `args` in `directory`, standard input from /dev/null.
/// With `asUser`, a root caller runs it as user nobody instead. A non-zero
/// `memoryLimit` caps the tool's address space at that many bytes.
ToolResult RunTool(const std::vector<std::string>& args,
                   const std::string& directory, bool asUser = false,
                   size_t memoryLimit = 0);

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
/// folder and the tool runs as `in.imf out.imf <options>`.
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

bool FileExists(const std::string& path);
Bytes ReadFile(const std::string& path);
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

/// The real captures folder beside the repository, or "" when it is absent
/// (QB_CAPTURES_DIR in the environment overrides it).
std::string CapturesDir();
/// Full paths of the real captures (.dro, .raw, .vgm and .vgz), sorted;
/// empty when absent.
std::vector<std::string> RealCaptures();

/// Skips the current test, visibly, when the real songs are absent.
#define REQUIRE_REAL_SONGS()                                            \
  do {                                                                  \
    if (RealSongs().empty())                                            \
      GTEST_SKIP() << "real songs folder not found; set QB_SONGS_DIR";  \
  } while (0)

/// Skips the current test, visibly, when the real captures are absent.
#define REQUIRE_REAL_CAPTURES()                                              \
  do {                                                                       \
    if (RealCaptures().empty())                                              \
      GTEST_SKIP() << "real captures folder not found; set QB_CAPTURES_DIR"; \
  } while (0)

#endif  // QUILLBARROW_TESTS_RUN_TOOL_H_
