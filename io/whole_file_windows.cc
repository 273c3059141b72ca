#include "io/whole_file.h"

#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <limits>

#include "io/byte_source.h"
#include "io/file_system.h"
#include "io/messages.h"
#include "io/wide_path.h"

namespace {

struct SourceCloser {
  ByteSource& source;
  ~SourceCloser() { CloseSource(source); }
};

// The volume and the number that tell a file apart from every other, by
// whatever path it is reached.
bool IdentifyFile(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE handle = CreateFileW(
      SystemPath(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes,
                        FileFailure* failure, const WholeFileLimit* limit) {
  FileFailure ignored;
  FileFailure& why = failure != nullptr ? *failure : ignored;
  const WholeFileLimit none;
  const WholeFileLimit& within = limit != nullptr ? *limit : none;
  bytes.clear();
  ByteSource source;
  int error = 0;
  source.file = OpenForReading(path, error);
  if (source.file == nullptr) {
    NoteError(why, error);
    return error == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  }
  SourceCloser closer{source};
  // Only a file on a disk has an end to read up to: not a pipe, not CON.
  if (!IsRegularSource(source)) {
    NoteWhy(why, kMsgNotRegularFile);
    return WholeFile::kUnreadable;
  }
  if (!within.prefix && KnownSize(source) > within.maxSize)
    return WholeFile::kTooLarge;
  size_t most = static_cast<size_t>(
      std::min<uint64_t>(within.maxSize, std::numeric_limits<size_t>::max()));
  switch (ReadRest(source, bytes, most)) {
    case ReadEnd::kWhole:
      return WholeFile::kRead;
    case ReadEnd::kTooLong:
      if (within.prefix) return WholeFile::kRead;  // the first bytes
      bytes.clear();
      return WholeFile::kTooLarge;
    case ReadEnd::kFailed:
      break;
  }
  NoteError(why, source.error);
  return WholeFile::kUnreadable;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return IdentifyFile(a, ia) && IdentifyFile(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}
