#include "tests/run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>

namespace {

constexpr uid_t kNobody = 65534;

void RunChild(const std::vector<std::string>& args,
              const std::string& directory, bool asUser, size_t memoryLimit,
              int outFd) {
  dup2(outFd, STDOUT_FILENO);
  int nullFd = open("/dev/null", O_RDONLY);
  dup2(nullFd, STDIN_FILENO);
  if (chdir(directory.c_str()) != 0) _exit(127);
  if (memoryLimit != 0) {
    rlimit limit{memoryLimit, memoryLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  if (asUser && geteuid() == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
  }
  std::vector<char*> argv;
  std::string tool = QB_TOOL_PATH;
  argv.push_back(&tool[0]);
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  execv(tool.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args,
                   const std::string& directory, bool asUser,
                   size_t memoryLimit) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {"", -1};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    RunChild(args, directory, asUser, memoryLimit, pipeFds[1]);
  }
  close(pipeFds[1]);
  ToolResult result{"", -1};
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}

TempDir::TempDir() {
  std::string pattern = "/tmp/quillbarrow-test-XXXXXX";
  path_ = mkdtemp(&pattern[0]);
  // Readable by the unprivileged user that some tests run the tool as.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) std::perror("rm");
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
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
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent* entry = readdir(d))
    if (EndsWithAny(entry->d_name, suffixes))
      files.push_back(dir + "/" + entry->d_name);
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string SongsDir() {
  const char* env = std::getenv("QB_SONGS_DIR");
  return ExistingDir(env != nullptr ? env : QB_SOURCE_DIR "/../shared/songs");
}

std::vector<std::string> RealSongs() {
  return FilesIn(SongsDir(), {".imf", ".wlf"});
}

std::string CapturesDir() {
  const char* env = std::getenv("QB_CAPTURES_DIR");
  return ExistingDir(env != nullptr ? env
                                    : QB_SOURCE_DIR "/../shared/captures");
}

std::vector<std::string> RealCaptures() {
  return FilesIn(CapturesDir(), {".dro", ".raw", ".vgm", ".vgz"});
}

std::string DemoSong() { return QB_SOURCE_DIR "/examples/demo.imf"; }

std::string ManualPage() { return QB_SOURCE_DIR "/doc/quillbarrow.1"; }

void ExpectFileRuns(const std::vector<FileRunCase>& cases) {
  for (const FileRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("in.imf"), c.input);
    std::vector<std::string> args = {"in.imf", "out.imf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult result = RunTool(args, dir.path());
    EXPECT_EQ(kBanner + c.out, result.out);
    EXPECT_EQ(c.status, result.status);
    if (c.status == 0)
      EXPECT_EQ(c.output, ReadFile(dir.File("out.imf")));
    else
      EXPECT_FALSE(FileExists(dir.File("out.imf")));
  }
}
