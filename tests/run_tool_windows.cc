// The file helpers of tests/run_tool.h for the tests cross-built for
// Windows: scratch folders, files written and read whole, folder listings.
// They go straight to the system, not through the tool's own io/, which
// many of the tests that use them test. (Running the tool is the Linux
// side's: tests/run-under-wine.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/run_tool.h"

// After the tool's headers: windows.h's ReadFile and WriteFile macros
// would rename the helpers' own.
#include <windows.h>

#include "io/file_system.h"
#include "io/wide_path.h"

namespace {

// Removes the folder at `path` with everything in it.
void RemoveTree(const std::string& path) {
  for (const std::string& name : FolderNames(path + "\\")) {
    if (name == "." || name == "..") continue;
    std::string inside = path + "\\" + name;
    if (IsFolder(inside)) {
      RemoveTree(inside);
    } else {
      SetFileAttributesW(SystemPath(inside).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(SystemPath(inside).c_str());
    }
  }
  RemoveDirectoryW(SystemPath(path).c_str());
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD size = GetTempPathW(MAX_PATH + 1, base);
  static unsigned count = 0;
  path_ = Narrow(std::wstring(base, size)) + "quillbarrow-test-" +
          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  if (!CreateDirectoryW(SystemPath(path_).c_str(), nullptr))
    ADD_FAILURE() << "cannot make a scratch folder " << path_ << ": error "
                  << GetLastError();
}

TempDir::~TempDir() { RemoveTree(path_); }

bool FileExists(const std::string& path) { return Exists(path); }

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  uint8_t block[65536];
  DWORD got = 0;
  while (::ReadFile(file, block, sizeof block, &got, nullptr) && got != 0)
    bytes.insert(bytes.end(), block, block + got);
  CloseHandle(file);
  return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0,
                            nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  DWORD written = 0;
  bool ok = bytes.empty() || ::WriteFile(file, bytes.data(),
                                         static_cast<DWORD>(bytes.size()),
                                         &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << path;
}

std::vector<std::string> ListFolder(const std::string& directory) {
  std::vector<std::string> names;
  for (const std::string& name : FolderNames(directory + "\\"))
    if (name != "." && name != "..") names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string DemoSong() { return QB_SOURCE_DIR "/examples/demo.imf"; }

// The real songs beside the repository (Wine reaches them through its drive
// Z:), or none; the POSIX side's QB_SONGS_DIR is not looked at.
std::vector<std::string> RealSongs() {
  std::string folder = QB_SOURCE_DIR "/../shared/songs";
  std::vector<std::string> songs;
  for (const std::string& name : ListFolder(folder)) {
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (ext == ".imf" || ext == ".wlf") songs.push_back(folder + "/" + name);
  }
  return songs;
}
