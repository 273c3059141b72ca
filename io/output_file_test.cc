#include "io/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/messages.h"
#include "tests/run_tool.h"

namespace {

// Every call a replacement makes to put its file on the disk, in order.
struct Call {
  enum Kind { kWrite, kFsync, kRename } kind;
  int fd;       // written or flushed; -1 for the rename
  size_t size;  // written
};

std::vector<Call> recorded;

ssize_t RecordWrite(int fd, const void* data, size_t size) {
  recorded.push_back({Call::kWrite, fd, size});
  return write(fd, data, size);
}

int RecordFsync(int fd) {
  recorded.push_back({Call::kFsync, fd, 0});
  return fsync(fd);
}

int RecordRenameat(int fromFolder, const char* fromName, int toFolder,
                   const char* toName) {
  recorded.push_back({Call::kRename, -1, 0});
  return renameat(fromFolder, fromName, toFolder, toName);
}

// Records the calls for its lifetime.
class RecordedCalls {
 public:
  RecordedCalls()
      : system_(SetReplacementCalls({RecordWrite, RecordFsync, RecordRenameat})) {
    recorded.clear();
  }
  ~RecordedCalls() { SetReplacementCalls(system_); }
  RecordedCalls(const RecordedCalls&) = delete;
  RecordedCalls& operator=(const RecordedCalls&) = delete;

 private:
  ReplacementCalls system_;
};

// Only an order that puts every byte on the disk before the rename, and the
// rename before the folder's flush, leaves a whole file (the old or the new
// one) after a power cut. Says what is wrong, or "" when nothing is.
std::string CheckOrder(size_t size) {
  size_t written = 0;
  size_t at = 0;
  int fd = recorded.empty() ? -1 : recorded[0].fd;
  for (; at < recorded.size() && recorded[at].kind == Call::kWrite; ++at) {
    if (recorded[at].fd != fd) return "a write to another file";
    written += recorded[at].size;
  }
  if (written != size)
    return std::to_string(written) + " of " + std::to_string(size) +
           " bytes written before the file is flushed";
  if (at >= recorded.size() || recorded[at].kind != Call::kFsync ||
      recorded[at].fd != fd)
    return "the file is not flushed right after its last write";
  if (++at >= recorded.size() || recorded[at].kind != Call::kRename)
    return "no rename right after the file's flush";
  if (++at >= recorded.size() || recorded[at].kind != Call::kFsync ||
      recorded[at].fd == fd)
    return "the folder is not flushed after the rename";
  if (++at != recorded.size()) return "calls after the folder's flush";
  return "";
}

struct OrderCase {
  const char* name;
  std::vector<size_t> pieces;  // written one after the other
  bool streamed;  // a piece at a time through AppendToReplacement
};

Bytes Pattern(size_t size, size_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
  return bytes;
}

}  // namespace

TEST(OutputFileTest, EveryByteIsWrittenBeforeTheFlushAndTheRename) {
  const OrderCase cases[] = {
      {"less than a block", {2, 236}, false},
      {"a block and the last 238 bytes", {2, kFileBlockSize + 236}, false},
      {"exactly two blocks", {kFileBlockSize, kFileBlockSize}, false},
      {"streamed, ending inside a block", {4096, kFileBlockSize, 238}, true},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("out.imf");
    WriteFile(path, {'o', 'l', 'd'});
    std::vector<Bytes> pieces;
    Bytes whole;
    for (size_t size : c.pieces) {
      pieces.push_back(Pattern(size, pieces.size()));
      whole.insert(whole.end(), pieces.back().begin(), pieces.back().end());
    }
    int status;
    {
      RecordedCalls calls;
      if (c.streamed) {
        Replacement replacement;
        ASSERT_EQ(ReplaceStart::kStarted,
                  StartReplacement(path.c_str(), replacement));
        for (const Bytes& piece : pieces)
          AppendToReplacement(replacement, piece.data(), piece.size());
        status = FinishReplacement(replacement, path.c_str());
      } else {
        std::vector<ByteSpan> spans;
        for (const Bytes& piece : pieces)
          spans.push_back({piece.data(), piece.size()});
        status = ReplaceFile(path.c_str(), spans.data(), spans.size());
      }
      EXPECT_EQ("", CheckOrder(whole.size()));
    }
    EXPECT_EQ(0, status);
    EXPECT_EQ(whole, ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{"out.imf"}, ListFolder(dir.path()));
  }
}

namespace {

// Calls that fail as a full disk or a strange file system would, each on
// its first use, or on its second for the fsync of the folder.
int failingFsyncCall = 0;  // the fsync that fails: 1 the file's, 2 the folder's
int fsyncCalls = 0;

ssize_t WriteNothing(int, const void*, size_t) { return 0; }
ssize_t WriteNoSpace(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
int FsyncFailing(int fd) {
  if (++fsyncCalls != failingFsyncCall) return fsync(fd);
  errno = fsyncCalls == 1 ? EIO : ENOSPC;
  return -1;
}
int RenameAcrossDevices(int, const char*, int, const char*) {
  errno = EXDEV;
  return -1;
}

// Makes every new file a named temporary one for its lifetime, as on a file
// system without unnamed files, when `named`.
class TemporaryFilesNamed {
 public:
  explicit TemporaryFilesNamed(bool named) {
    if (named) setenv(kNamedTemporarySwitch, "1", 1);
  }
  ~TemporaryFilesNamed() { unsetenv(kNamedTemporarySwitch); }
  TemporaryFilesNamed(const TemporaryFilesNamed&) = delete;
  TemporaryFilesNamed& operator=(const TemporaryFilesNamed&) = delete;
};

struct FailureCase {
  const char* name;
  ReplacementCalls calls;
  int fsyncThatFails;
  int error;            // 0 when `why` says it
  const char* why;
  FailedFile role;
  bool inFolder;  // the file named in the failure is the folder
};

}  // namespace

TEST(OutputFileTest, AFailedReplacementKeepsWhyAndWhichFileFailed) {
  const ReplacementCalls system = SetReplacementCalls({});
  SetReplacementCalls(system);
  const FailureCase cases[] = {
      {"a write that takes nothing", {WriteNothing, fsync, renameat}, 0, 0,
       kMsgWroteNothing, FailedFile::kTemporary, false},
      {"a full disk", {WriteNoSpace, fsync, renameat}, 0, ENOSPC, nullptr,
       FailedFile::kTemporary, false},
      {"the file's flush", {write, FsyncFailing, renameat}, 1, EIO, nullptr,
       FailedFile::kTemporary, false},
      {"the rename", {write, fsync, RenameAcrossDevices}, 0, EXDEV, nullptr,
       FailedFile::kLinkTarget, false},
      {"the folder's flush", {write, FsyncFailing, renameat}, 2, ENOSPC,
       nullptr, FailedFile::kFolder, true},
  };
  const Bytes song = {0, 0, 0, 0, 0x20, 1, 5, 0};
  for (bool named : {false, true}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(named ? "a named temporary file" : "an unnamed one");
      TemporaryFilesNamed mode(named);
      TempDir dir;
      const std::string path = dir.File("out.imf");
      WriteFile(path, {'o', 'l', 'd'});  // replaced, so renamed over
      failingFsyncCall = c.fsyncThatFails;
      fsyncCalls = 0;
      Replacement replacement;
      ASSERT_EQ(ReplaceStart::kStarted,
                StartReplacement(path.c_str(), replacement));
      const std::string temp = dir.File(replacement.tempName);
      SetReplacementCalls(c.calls);
      AppendToReplacement(replacement, song.data(), song.size());
      int status = FinishReplacement(replacement, path.c_str());
      SetReplacementCalls(system);
      EXPECT_EQ(-1, status);
      const FileFailure& failure = replacement.out.failure;
      EXPECT_EQ(c.error, failure.error);
      EXPECT_EQ(c.why, failure.why);
      EXPECT_EQ(c.role, failure.role);
      const std::string file = c.role == FailedFile::kTemporary ? temp
                               : c.inFolder                      ? dir.path()
                                                                 : path;
      EXPECT_EQ(file, failure.file);
      // Only the folder's flush fails after the rename.
      if (!c.inFolder) {
        EXPECT_EQ((Bytes{'o', 'l', 'd'}), ReadFile(path));
      }
      EXPECT_EQ(std::vector<std::string>{"out.imf"}, ListFolder(dir.path()));
    }
  }
}

// A file of the tool's own is created new, in either kind of temporary
// file: never through a link at its name, whether it leads nowhere or to a
// file, and never over a file that is there.
TEST(OutputFileTest, ANewFileIsNeverCreatedThroughALinkOrOverAFile) {
  const Bytes bytes = {'n', 'e', 'w'};
  const ByteSpan span{bytes.data(), bytes.size()};
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named temporary file" : "an unnamed one");
    TemporaryFilesNamed mode(named);
    TempDir dir;
    EXPECT_EQ(0, CreateNewFile(dir.File("fresh").c_str(), &span, 1));
    EXPECT_EQ(bytes, ReadFile(dir.File("fresh")));
    ASSERT_EQ(0, symlink("target", dir.File("dangling").c_str()));
    WriteFile(dir.File("other"), {'o'});
    ASSERT_EQ(0, symlink("other", dir.File("toFile").c_str()));
    for (const char* name : {"dangling", "toFile", "fresh"}) {
      SCOPED_TRACE(name);
      FileError error;
      EXPECT_EQ(-1, CreateNewFile(dir.File(name).c_str(), &span, 1, &error));
      EXPECT_EQ(FileAction::kWrite, error.action);
      EXPECT_EQ(dir.File(name), error.path);
      EXPECT_EQ(EEXIST, error.failure.error);
    }
    EXPECT_FALSE(FileExists(dir.File("target")));
    EXPECT_EQ((Bytes{'o'}), ReadFile(dir.File("other")));
    EXPECT_EQ(bytes, ReadFile(dir.File("fresh")));
    EXPECT_EQ((std::vector<std::string>{"dangling", "fresh", "other", "toFile"}),
              ListFolder(dir.path()));
  }
}
