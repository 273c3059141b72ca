#include "io/whole_file.h"

#include <sys/stat.h>
#include <windows.h>

#include <limits>

#include "io/byte_source.h"
#include "io/file_system.h"
#include "io/messages.h"
#include "io/wide_path.h"

namespace {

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

WholeFile OpenWholeFile(const char* path, const WholeFileLimit& within,
                        ByteSource& source, FileFailure& why) {
  int error = 0;
  source.file = OpenForReading(path, error);
  if (source.file == nullptr) {
    NoteError(why, error);
    return error == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  }
  // Only a file on a disk has an end to read up to: not a pipe, not CON.
  WholeFile opened = WholeFile::kRead;
  if (!IsRegularSource(source)) {
    NoteWhy(why, kMsgNotRegularFile);
    opened = WholeFile::kUnreadable;
  } else if (!within.prefix && KnownSize(source) > within.maxSize) {
    opened = WholeFile::kTooLarge;
  }
  if (opened != WholeFile::kRead) CloseSource(source);
  return opened;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return IdentifyFile(a, ia) && IdentifyFile(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}
