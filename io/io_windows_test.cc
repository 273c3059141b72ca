// The Windows side of io/, run natively (under Wine in CI): names in any
// script, long paths, both slashes, the replacement's attributes, a file
// another program holds open, and the tool itself interrupted by a console
// event or stopped by a held archive or another run's lock on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Before windows.h, whose ReplaceFile macro would rename the tool's own.
#include "io/output_file.h"

#include <windows.h>
#undef ReplaceFile

#include "cli/report.h"
#include "io/file_system.h"
#include "io/folder_lock.h"
#include "io/messages.h"
#include "io/wide_path.h"
#include "io/whole_file.h"
#include "tests/archive_files.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

constexpr char kTempPrefix[] = ".quillbarrow-";

Bytes ReadBack(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(WholeFile::kRead, ReadWholeFile(path.c_str(), bytes)) << path;
  return bytes;
}

int Write(const std::string& path, const Bytes& bytes,
          FileError* error = nullptr) {
  ByteSpan span{bytes.data(), bytes.size()};
  return ReplaceFile(path.c_str(), &span, 1, error);
}

bool AnyTempFileIn(const std::string& folder) {
  for (const std::string& name : ListFolder(folder))
    if (name.rfind(kTempPrefix, 0) == 0) return true;
  return false;
}

// What a run of the tool printed, and how it ended.
struct ToolRun {
  std::string out;
  DWORD status = 0;
};

std::string ToolPath() {
  wchar_t self[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string path = Narrow(std::wstring(self, size));
  return path.substr(0, NameStart(path)) + "quillbarrow.exe";
}

// Starts the tool in `folder` with `arguments`, its standard output and
// error on a pipe, in a process group of its own (for Ctrl-Break).
PROCESS_INFORMATION StartTool(const std::string& arguments,
                              const std::string& folder, HANDLE& output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write = nullptr;
  CreatePipe(&output, &write, &inherit, 0);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = write;
  start.hStdError = write;
  std::wstring line = L"\"" + Widen(ToolPath()) + L"\" " + Widen(arguments);
  PROCESS_INFORMATION process{};
  EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP, nullptr,
                             Widen(folder).c_str(), &start, &process));
  CloseHandle(write);
  return process;
}

ToolRun FinishTool(PROCESS_INFORMATION process, HANDLE output) {
  ToolRun run;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got != 0)
    run.out.append(buffer, got);
  CloseHandle(output);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

ToolRun RunToolIn(const std::string& arguments, const std::string& folder) {
  HANDLE output = nullptr;
  PROCESS_INFORMATION process = StartTool(arguments, folder, output);
  return FinishTool(process, output);
}

const Bytes kSong = {0, 0, 0, 0, 0x20, 1, 5, 0};
const Bytes kOld = {'o', 'l', 'd'};

// A small pair in `dir`, AUDIOHED.TST and AUDIOT.TST, and new.imf to put
// into it; returns the pair's bytes.
ArchiveBytes WritePairAndSong(const TempDir& dir) {
  ArchiveBytes pair = JoinChunks(SmallArchiveChunks());
  WriteFile(dir.File("AUDIOHED.TST"), pair.head);
  WriteFile(dir.File("AUDIOT.TST"), pair.data);
  WriteFile(dir.File("new.imf"), kSong);
  return pair;
}

}  // namespace

TEST(WindowsIo, NamesInAnyScriptAndBothSlashesReachTheSameFile) {
  TempDir dir;
  const std::string names[] = {"sång.imf", "曲.imf", "песня ☃.imf"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, Write(dir.File(name), kSong));
    EXPECT_EQ(kSong, ReadBack(dir.path() + "/" + name));
  }
  std::vector<std::string> listed = ListFolder(dir.path());
  for (const std::string& name : names)
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), name))
        << name;
  EXPECT_TRUE(IsSameFile(dir.File(names[0]), dir.path() + "/" + names[0]));
  EXPECT_FALSE(IsSameFile(dir.File(names[0]), dir.File(names[1])));
}

TEST(WindowsIo, PathsPastTheOldLimitAreWrittenAndRead) {
  TempDir dir;
  std::string folder = dir.path();
  for (char c : {'a', 'b', 'c'}) {
    folder += "\\" + std::string(100, c);
    ASSERT_TRUE(CreateDirectoryW(SystemPath(folder).c_str(), nullptr)) << folder;
  }
  std::string path = folder + "/song.imf";
  ASSERT_GT(path.size(), size_t{MAX_PATH});
  ASSERT_EQ(0, Write(path, kSong));
  ASSERT_EQ(0, Write(path, kOld));  // replaced, through a temporary beside it
  EXPECT_EQ(kOld, ReadBack(path));
  EXPECT_EQ(std::vector<std::string>{"song.imf"}, ListFolder(folder));
}

TEST(WindowsIo, NameStartKnowsBothSlashesAndDrives) {
  const struct {
    const char* path;
    size_t start;
  } cases[] = {{"song.imf", 0},         {"C:song.imf", 2},
               {"C:\\out\\song.imf", 7}, {"out/sub\\song.imf", 8},
               {"\\\\server\\share\\AUDIOT.WL1", 15}};
  for (const auto& c : cases) EXPECT_EQ(c.start, NameStart(c.path)) << c.path;
}

namespace {

// A reader that holds a file for a moment, sharing it, as an indexer, a
// virus scanner or another run looking before it waits for the lock do.
DWORD WINAPI CloseAfterAMoment(void* handle) {
  Sleep(50);
  CloseHandle(static_cast<HANDLE>(handle));
  return 0;
}

}  // namespace

// Windows refuses to replace a file that is open, even shared: a holder
// that lets go soon delays the replacement but does not fail it.
TEST(WindowsIo, AFileHeldForAMomentIsStillReplaced) {
  TempDir dir;
  std::string path = dir.File("song.imf");
  ASSERT_EQ(0, Write(path, kOld));
  HANDLE holder = CreateFileW(
      SystemPath(path).c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  HANDLE thread = CreateThread(nullptr, 0, CloseAfterAMoment, holder, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(0, Write(path, kSong));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(kSong, ReadBack(path));
  EXPECT_FALSE(AnyTempFileIn(dir.path()));
}

TEST(WindowsIo, AReplacedFileKeepsItsAttributesAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.File("song.imf");
  ASSERT_EQ(0, Write(path, kOld));
  DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(SystemPath(path).c_str(), kept));
  ASSERT_EQ(0, Write(path, kSong));
  EXPECT_EQ(kSong, ReadBack(path));
  EXPECT_EQ(kept, GetFileAttributesW(SystemPath(path).c_str()) & kept);
  EXPECT_EQ(std::vector<std::string>{"song.imf"}, ListFolder(dir.path()));
}

TEST(WindowsIo, AFileHeldOpenOrReadOnlyIsLeftAsItWasAndSaysWhy) {
  TempDir dir;
  std::string held = dir.File("held.imf");
  std::string readOnly = dir.File("readonly.imf");
  ASSERT_EQ(0, Write(held, kOld));
  ASSERT_EQ(0, Write(readOnly, kOld));
  ASSERT_TRUE(SetFileAttributesW(SystemPath(readOnly).c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  // As a game or an editor holds it: shared for reading, not for deletion.
  HANDLE holder = CreateFileW(SystemPath(held).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {held, "another program has the file open and does not share it: "
             "close it there, then run again"},
      {readOnly, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileError error;
    int written = Write(c.path, kSong, &error);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ReportFileError(error);  // as the driver does
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, written);
    EXPECT_EQ("ERROR: could not create " + c.path + "\n", out);
    EXPECT_EQ("quillbarrow: " + c.path + ": " + c.reason + "\n", err);
  }
  CloseHandle(holder);
  SetFileAttributesW(SystemPath(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(kOld, ReadBack(held));
  EXPECT_EQ(kOld, ReadBack(readOnly));
  EXPECT_FALSE(AnyTempFileIn(dir.path()));
}

TEST(WindowsIo, AnInputHeldWithoutSharingSaysWhy) {
  TempDir dir;
  std::string path = dir.File("in.imf");
  ASSERT_EQ(0, Write(path, kSong));
  HANDLE holder = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  FileFailure failure;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(WholeFile::kUnreadable,
            ReadWholeFile(path.c_str(), bytes, &failure));
  CloseHandle(holder);
  ASSERT_NE(nullptr, failure.why);
  EXPECT_STREQ(kMsgFileInUse, failure.why);
}

TEST(WindowsTool, ASongIntoAnArchiveHeldOpenFailsInOneLineAndLeavesThePair) {
  TempDir dir;
  ArchiveBytes pair = WritePairAndSong(dir);
  for (const char* heldName : {"AUDIOT.TST", "AUDIOHED.TST"}) {
    SCOPED_TRACE(heldName);
    HANDLE holder = CreateFileW(SystemPath(dir.File(heldName)).c_str(),
                                GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    ToolRun run = RunToolIn("new.imf AUDIOT.TST /song 0", dir.path());
    CloseHandle(holder);
    EXPECT_EQ(1u, run.status) << run.out;
    std::string errorLine = std::string("ERROR: could not create ") + heldName + "\n";
    EXPECT_NE(std::string::npos, run.out.find(errorLine)) << run.out;
    EXPECT_EQ(run.out.find("ERROR: "), run.out.rfind("ERROR: ")) << run.out;
    EXPECT_EQ(pair.head, ReadBack(dir.File("AUDIOHED.TST")));
    EXPECT_EQ(pair.data, ReadBack(dir.File("AUDIOT.TST")));
    EXPECT_EQ((std::vector<std::string>{"AUDIOHED.TST", "AUDIOT.TST", "new.imf"}),
              ListFolder(dir.path()));
  }
}

TEST(WindowsTool, CtrlBreakMidWriteLeavesTheOldOutputAndNoTemporaryFile) {
  // Large enough that writing it takes a while after the file appears.
  constexpr size_t kSongSize = size_t{256} << 20;
  // Console events go to the processes of a console: one for the test and
  // the tool, when the test was started without (as by CTest under Wine).
  bool hadConsole = AttachConsole(ATTACH_PARENT_PROCESS) || AllocConsole();
  TempDir dir;
  WriteFile(dir.File("in.imf"), Bytes(kSongSize, 0));
  WriteFile(dir.File("out.imf"), kOld);
  HANDLE output = nullptr;
  PROCESS_INFORMATION process =
      StartTool("in.imf out.imf /keepall", dir.path(), output);
  bool caught = false;
  for (int tries = 0; !caught && tries < 2000; ++tries) {
    if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) break;
    caught = AnyTempFileIn(dir.path());
  }
  bool sent = caught &&
              GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
  DWORD sendError = GetLastError();
  ToolRun run = FinishTool(process, output);
  ASSERT_TRUE(caught) << "the write ended before it could be interrupted: "
                      << run.out;
  // Wine started without a terminal has no console to send the event in;
  // there the end-to-end tests send Ctrl-C as SIGINT, which Wine turns into
  // the same event.
  if (!sent && !hadConsole)
    GTEST_SKIP() << "no console to send Ctrl-Break in (Wine without a "
                    "terminal): CliTest.InterruptedWrites... sends Ctrl-C";
  ASSERT_TRUE(sent) << "no Ctrl-Break could be sent: error " << sendError;
  EXPECT_EQ(static_cast<DWORD>(STATUS_CONTROL_C_EXIT), run.status);
  EXPECT_EQ(kOld, ReadBack(dir.File("out.imf")));
  EXPECT_FALSE(AnyTempFileIn(dir.path()));
}

namespace {

// Another holder of a folder's lock: a thread that takes it and ends with
// it held, as a process stopped in the middle of its run does.
struct LockHolder {
  std::string folder;
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FolderLock got = FolderLock::kUnavailable;
};

DWORD WINAPI HoldLock(void* argument) {
  LockHolder& holder = *static_cast<LockHolder*>(argument);
  size_t busy = 0;
  holder.got = LockFolders({holder.folder}, busy);
  SetEvent(holder.taken);
  WaitForSingleObject(holder.done, INFINITE);
  return 0;
}

}  // namespace

// A run that finds another holding the archive's folder waits, a bounded
// time, then refuses, touching nothing; once the holder has ended, without
// letting go, the next run goes ahead.
TEST(WindowsTool, ARunWaitsABoundedTimeForAnotherOnTheArchive) {
  TempDir dir;
  ArchiveBytes pair = WritePairAndSong(dir);
  LockHolder holder;
  holder.folder = dir.path();
  HANDLE thread = CreateThread(nullptr, 0, HoldLock, &holder, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(holder.taken, INFINITE);
  ASSERT_EQ(FolderLock::kHeld, holder.got);
  SetEnvironmentVariableW(L"QUILLBARROW_TEST_LOCK_WAIT_MS", L"100");
  for (const char* arguments : {"AUDIOT.TST /list", "new.imf AUDIOT.TST /song 0"}) {
    SCOPED_TRACE(arguments);
    ToolRun run = RunToolIn(arguments, dir.path());
    EXPECT_EQ(1u, run.status) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("ERROR: AUDIOT.TST is in use by another run of "
                           "this tool"))
        << run.out;
    EXPECT_EQ(pair.head, ReadBack(dir.File("AUDIOHED.TST")));
    EXPECT_EQ(pair.data, ReadBack(dir.File("AUDIOT.TST")));
    EXPECT_EQ((std::vector<std::string>{"AUDIOHED.TST", "AUDIOT.TST", "new.imf"}),
              ListFolder(dir.path()));
  }
  SetEvent(holder.done);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ToolRun run = RunToolIn("new.imf AUDIOT.TST /song 0", dir.path());
  SetEnvironmentVariableW(L"QUILLBARROW_TEST_LOCK_WAIT_MS", nullptr);
  EXPECT_EQ(0u, run.status) << run.out;
  EXPECT_NE(pair.data, ReadBack(dir.File("AUDIOT.TST")));
}
