#include "io/output_file.h"

// windows.h first: bcrypt.h counts on its types.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "io/blocked_file.h"
#include "io/file_system.h"
#include "io/messages.h"
#include "io/wide_path.h"

// windows.h names ReplaceFileW so; the tool's own is meant here.
#undef ReplaceFile

namespace {

constexpr wchar_t kTempPrefix[] = L".quillbarrow-";
constexpr size_t kTempRandomChars = 6;
constexpr char kTempNameChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names tried before giving up on a folder full of files named like ours.
constexpr int kTempNameTries = 100;
// The most WriteFile takes at once is a DWORD's worth; blocks are smaller.
static_assert(kFileBlockSize <= MAXDWORD, "a block is one WriteFile");
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMoveInPlace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// What the console handler needs: each temporary file that exists. The
// handler runs on a thread of its own, so the slots change, and a temporary
// file is renamed or removed, only under the lock; the handler keeps it to
// the end of the process, so nothing is put in place once it has run.
struct TempSlot {
  bool taken = false;
  std::wstring path;
};
SRWLOCK slotsLock = SRWLOCK_INIT;
TempSlot tempSlots[kMaxReplacements];
size_t slotsTaken = 0;

class SlotsLocked {
 public:
  SlotsLocked() { AcquireSRWLockExclusive(&slotsLock); }
  ~SlotsLocked() { ReleaseSRWLockExclusive(&slotsLock); }
  SlotsLocked(const SlotsLocked&) = delete;
  SlotsLocked& operator=(const SlotsLocked&) = delete;
};

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown:
// the temporary files go, and then the handlers installed before this one
// end the process (process_setup_windows.cc's, as the system's own would).
// The temporary file is open for writing, shared for deletion: it goes
// when the process ends.
BOOL WINAPI RemoveTempsOnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&slotsLock);  // never released: see TempSlot
  for (TempSlot& slot : tempSlots)
    if (slot.taken) DeleteFileW(slot.path.c_str());
  return FALSE;
}

void NoteLastError(FileFailure& failure) { NoteError(failure, LastErrno()); }

// The folder part of a system path, separator included: "" for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L"";
}

// The folder part of a path as a folder is named alone: "out" for "out/",
// "." for "", but "/", "C:\\" and "C:" as they are.
std::string FolderAsNamed(const std::string& folder) {
  if (folder.empty()) return ".";
  bool rootOnly = folder.size() == 1 || (folder.size() <= 3 && folder[1] == ':');
  char last = folder.back();
  if (rootOnly || (last != '/' && last != '\\')) return folder;
  return folder.substr(0, folder.size() - 1);
}

// A fresh name for the temporary file. The system's random bytes make a
// clash unlikely; CREATE_NEW makes one harmless.
std::wstring MakeTempName() {
  static unsigned counter = 0;
  unsigned char noise[kTempRandomChars];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, noise, sizeof noise,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    ULONGLONG mixed = GetTickCount64() ^
                      (static_cast<ULONGLONG>(GetCurrentProcessId()) << 32) ^
                      ++counter;
    for (size_t i = 0; i < kTempRandomChars; ++i)
      noise[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  std::wstring name = kTempPrefix;
  for (unsigned char n : noise)
    name += static_cast<wchar_t>(kTempNameChars[n % (sizeof kTempNameChars - 1)]);
  return name;
}

TempSlot* FreeSlot() {
  for (TempSlot& slot : tempSlots)
    if (!slot.taken) return &slot;
  return nullptr;
}

// Where the failure to make a temporary file lies: a folder that is not
// there is the folder's, anything else the temporary file's.
void NoteTempFailure(Replacement& replacement, const std::wstring& temp) {
  FileFailure& failure = replacement.out.failure;
  DWORD error = GetLastError();
  NoteError(failure, ErrnoOfWindowsError(error));
  std::string shownFolder = replacement.targetShown.substr(
      0, NameStart(replacement.targetShown));
  if (error == ERROR_PATH_NOT_FOUND)
    NoteFile(failure, FailedFile::kFolder, FolderAsNamed(shownFolder));
  else
    NoteFile(failure, FailedFile::kTemporary,
             shownFolder + Narrow(temp.substr(FolderOf(temp).size())));
}

// Creates the temporary file beside the output and arms the console
// handler to remove it. Returns its handle, or INVALID_HANDLE_VALUE.
HANDLE CreateTempFile(Replacement& replacement) {
  SlotsLocked locked;
  TempSlot* slot = FreeSlot();
  if (slot == nullptr) {
    NoteWhy(replacement.out.failure, kMsgNoTempSlot);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring folder = FolderOf(replacement.target);
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temp;
  for (int tries = 0; handle == INVALID_HANDLE_VALUE && tries < kTempNameTries;
       ++tries) {
    temp = folder + MakeTempName();
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    NoteTempFailure(replacement, temp);
    return handle;
  }
  slot->taken = true;
  slot->path = temp;
  replacement.slot = static_cast<int>(slot - tempSlots);
  replacement.temp = temp;
  replacement.tempShown =
      replacement.targetShown.substr(0, NameStart(replacement.targetShown)) +
      Narrow(temp.substr(folder.size()));
  if (slotsTaken++ == 0) SetConsoleCtrlHandler(RemoveTempsOnConsoleEvent, TRUE);
  return handle;
}

// Windows refuses to replace a file that any program has open, even one
// that shares it, and some hold a file for a moment (an indexer, a virus
// scanner, another run looking before it waits for the archive's lock): a
// move refused so is tried again for a short while before it fails.
constexpr int kMoveTries = 25;
constexpr DWORD kMoveRetryMilliseconds = 10;

bool MoveWhenLetGo(const std::wstring& from, const std::wstring& to,
                   DWORD flags) {
  for (int tries = 1;; ++tries) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    DWORD error = GetLastError();
    bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || tries == kMoveTries) {
      SetLastError(error);
      return false;
    }
    Sleep(kMoveRetryMilliseconds);
  }
}

// Puts the temporary file in place of the output when `ok`, removes it
// otherwise, and disarms the handler once no temporary file is left.
// Returns whether it is in place.
bool FinishTempFile(Replacement& replacement, bool ok) {
  SlotsLocked locked;
  // A file that must be new is moved in without replacing anything there.
  DWORD move = replacement.newOnly ? MOVEFILE_WRITE_THROUGH : kMoveInPlace;
  if (ok && !MoveWhenLetGo(replacement.temp, replacement.target, move)) {
    NoteLastError(replacement.out.failure);
    NoteFile(replacement.out.failure, FailedFile::kLinkTarget,
             replacement.targetShown);
    ok = false;
  }
  if (!ok) DeleteFileW(replacement.temp.c_str());
  TempSlot& slot = tempSlots[replacement.slot];
  slot.taken = false;
  slot.path.clear();
  replacement.slot = -1;
  if (--slotsTaken == 0) SetConsoleCtrlHandler(RemoveTempsOnConsoleEvent, FALSE);
  return ok;
}

void OpenBlocked(BlockedFile& out, HANDLE handle) {
  out.handle = handle;
  StartBlocks(out);
}


// The file a link (a symbolic link, a junction's file) leads to, so that
// the link survives the rename, as on other systems.
bool ResolveLink(HANDLE handle, Replacement& replacement) {
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, 0);
  std::wstring final(size, L'\0');
  if (size == 0 ||
      (size = GetFinalPathNameByHandleW(handle, &final[0], size, 0)) == 0 ||
      size >= final.size())
    return false;
  final.resize(size);
  replacement.target = final;
  replacement.targetShown = Narrow(final);
  return true;
}

// Whether the existing output may be put aside: not read-only, and not
// held open by a program that shares no deletion (the game, an editor).
bool MayReplace(Replacement& replacement) {
  FileFailure& failure = replacement.out.failure;
  if ((replacement.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    NoteError(failure, EACCES);
  } else {
    HANDLE handle =
        CreateFileW(replacement.target.c_str(), DELETE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    NoteLastError(failure);
  }
  NoteFile(failure, FailedFile::kLinkTarget, replacement.targetShown);
  return false;
}

// What the existing output at `path` is, when there is one: a file on a
// disk is replaced, anything else written directly.
ReplaceStart FindReplaced(const char* path, Replacement& replacement) {
  replacement.target = SystemPath(path);
  replacement.targetShown = path;
  FileFailure& failure = replacement.out.failure;
  HANDLE handle =
      CreateFileW(replacement.target.c_str(), 0, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return ReplaceStart::kStarted;  // the temporary file's creation tells
    NoteError(failure, ErrnoOfWindowsError(error));
    return ReplaceStart::kCannotCreate;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool disk = GetFileType(handle) == FILE_TYPE_DISK &&
              GetFileInformationByHandle(handle, &info);
  bool linked = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  bool resolved = !linked || ResolveLink(handle, replacement);
  CloseHandle(handle);
  if (!disk) return ReplaceStart::kNotRegular;
  if (!resolved) {
    NoteLastError(failure);
    return ReplaceStart::kCannotCreate;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    NoteError(failure, EISDIR);
    return ReplaceStart::kCannotCreate;
  }
  replacement.attributes = info.dwFileAttributes &
                           ~(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL);
  return MayReplace(replacement) ? ReplaceStart::kStarted
                                 : ReplaceStart::kCannotCreate;
}

// Gives the written temporary file the replaced file's attributes (hidden,
// archive, not indexed and the like); a new file keeps the system's.
bool TakeOverAttributes(Replacement& replacement) {
  if (replacement.attributes == 0) return true;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = replacement.attributes;
  if (SetFileInformationByHandle(replacement.out.handle, FileBasicInfo, &basic,
                                 sizeof basic))
    return true;
  NoteLastError(replacement.out.failure);
  return false;
}

}  // namespace

ReplaceStart StartReplacement(const char* path, Replacement& replacement) {
  ReplaceStart found = FindReplaced(path, replacement);
  if (found != ReplaceStart::kStarted) return found;
  HANDLE handle = CreateTempFile(replacement);
  if (handle == INVALID_HANDLE_VALUE) return ReplaceStart::kCannotCreate;
  // A failure from here on is kept, and reported when the file is finished.
  OpenBlocked(replacement.out, handle);
  return ReplaceStart::kStarted;
}


// Every byte is written, and then put on the disk: until FlushFileBuffers
// succeeds, a power cut after the rename could leave an empty or partial
// file in place of the old output.
int FinishReplacement(Replacement& replacement, const char* path,
                      FileError* error) {
  BlockedFile& out = replacement.out;
  FlushBlock(out);
  if (out.ok && !TakeOverAttributes(replacement)) out.ok = false;
  if (out.ok && !FlushFileBuffers(out.handle)) {
    NoteLastError(out.failure);
    out.ok = false;
  }
  bool ok = FinishTempFile(replacement, CloseBlocked(out));
  // Every failure up to the rename is the temporary file's.
  if (!ok)
    NoteFile(out.failure, FailedFile::kTemporary, replacement.tempShown);
  return ok ? 0 : FailWith(error, FileAction::kWrite, path, out.failure);
}

void AbandonReplacement(Replacement& replacement) {
  CloseBlocked(replacement.out);
  FinishTempFile(replacement, false);
}

int CreateNewFile(const char* path, const ByteSpan* spans, size_t count,
                  FileError* error) {
  Replacement replacement;
  replacement.newOnly = true;
  switch (StartReplacement(path, replacement)) {
    case ReplaceStart::kNotRegular:
      NoteError(replacement.out.failure, EEXIST);  // a device is there
      return FailWith(error, FileAction::kCreate, path,
                      replacement.out.failure);
    case ReplaceStart::kCannotCreate:
      return FailWith(error, FileAction::kCreate, path,
                      replacement.out.failure);
    case ReplaceStart::kStarted:
      break;
  }
  PutSpans(replacement.out, spans, count);
  return FinishReplacement(replacement, path, error);
}


bool HoldsFile(const BlockedFile& out) {
  return out.handle != nullptr && out.handle != INVALID_HANDLE_VALUE;
}

bool WriteToFile(BlockedFile& out, const uint8_t* data, size_t size) {
  while (size != 0) {
    DWORD written = 0;
    if (!WriteFile(out.handle, data, static_cast<DWORD>(size), &written,
                   nullptr)) {
      NoteLastError(out.failure);
      return false;
    }
    if (written == 0) {
      NoteWhy(out.failure, kMsgWroteNothing);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool CloseFile(BlockedFile& out) {
  bool closed = CloseHandle(out.handle) != 0;
  if (!closed) NoteLastError(out.failure);
  out.handle = nullptr;
  return closed;
}

bool OpenInPlace(const char* path, BlockedFile& out) {
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    NoteLastError(out.failure);
    return false;
  }
  OpenBlocked(out, handle);
  return true;
}
