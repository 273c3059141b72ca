#include "archives/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "archives/archive_error.h"
#include "archives/messages.h"
#include "forms/messages.h"
#include "io/file_failure.h"
#include "io/file_system.h"
#include "io/folder_lock.h"
#include "io/messages.h"
#include "io/printable_path.h"
#include "io/whole_file.h"
#include "song/ascii.h"

namespace {

// What a file is to the archive, in the message of one too large.
constexpr char kPartHeader[] = "header";
constexpr char kPartDictionary[] = "dictionary";
constexpr char kPartData[] = "data";

void SplitPath(const std::string& path, std::string& folder,
               std::string& name) {
  size_t start = NameStart(path);
  folder = path.substr(0, start);
  name = path.substr(start);
}

// The extension of `name` when its stem is `stem`: "WL1" in "AUDIOT.WL1".
// A second extension ("AUDIOT.WL1.bak") makes it another file.
bool MatchStem(const std::string& name, const char* stem, std::string& ext) {
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot + 1 == name.size() ||
      name.find('.', dot + 1) != std::string::npos)
    return false;
  if (!EqualsIgnoringCase(name.substr(0, dot).c_str(), stem)) return false;
  ext = name.substr(dot + 1);
  return true;
}

// The other files of `folder` named `name` in another case: on a file
// system that tells case apart, each is another archive's data, and the
// files that would match both no longer say which one they belong to.
std::vector<std::string> OtherCasesOf(const std::string& folder,
                                      const std::vector<std::string>& names,
                                      const std::string& name) {
  std::vector<std::string> others;
  for (const std::string& entry : names)
    if (entry != name && EqualsIgnoringCase(entry.c_str(), name.c_str()) &&
        !IsSameFile(folder + entry, folder + name))
      others.push_back(entry);
  return others;
}

// `wanted` in the case of the data file `like`: lower case for "audiot.sdm".
std::string NameInCaseOf(const std::string& wanted, const std::string& like) {
  bool lower = !like.empty() && LowerAscii(like[0]) == like[0];
  std::string name = wanted;
  if (lower)
    for (char& c : name) c = LowerAscii(c);
  return name;
}

// The file of `folder` named `wanted` that belongs to the data file `like`.
// Any case will do while the pairing is plain: one such file, and no other
// data file that `shared` says could claim it; otherwise only the name in
// the case of `like`. When there is none, `path` is that name. Returns
// whether the file is there.
bool FindBeside(const std::string& folder,
                const std::vector<std::string>& names,
                const std::string& wanted, const std::string& like,
                bool shared, std::string& path) {
  std::string own = NameInCaseOf(wanted, like);
  path = folder + own;
  std::vector<std::string> found;
  for (const std::string& entry : names)
    if (EqualsIgnoringCase(entry.c_str(), wanted.c_str()))
      found.push_back(entry);
  if (std::find(found.begin(), found.end(), own) != found.end()) return true;
  if (shared || found.size() != 1) return false;
  path = folder + found[0];
  return true;
}

void PrintMissing(const ArchivePaths& paths, const std::string& missing) {
  std::printf(kMsgArchivePartMissing, PrintablePath(paths.data).c_str(),
              paths.kind->name, PrintablePath(missing).c_str());
}

// Reads one of the archive's files, the `part` it is, within `maxSize`
// bytes; a missing one is reported as missing from beside the data.
bool ReadPart(const ArchivePaths& paths, const std::string& path,
              std::vector<uint8_t>& bytes, uint64_t maxSize,
              const char* part) {
  FileFailure failure;
  WholeFileLimit limit;
  limit.maxSize = maxSize;
  switch (ReadWholeFile(path.c_str(), bytes, &failure, &limit)) {
    case WholeFile::kRead:
      return true;
    case WholeFile::kTooLarge:
      std::printf(kMsgArchiveFileTooLarge, PrintablePath(path).c_str(),
                  static_cast<unsigned long long>(maxSize), part);
      return false;
    case WholeFile::kMissing:
      if (path != paths.data) {
        PrintMissing(paths, path);
        return false;
      }
      ReportFailedFile(FileAction::kOpen, path, failure);
      return false;
    case WholeFile::kUnreadable:
      ReportFailedFile(FileAction::kRead, path, failure);
      return false;
  }
  return false;
}

// The markers matter only to a run that picks its song by number or lists.
bool CheckSections(LoadedArchive& loaded, const SongPick& pick) {
  ArchiveStatus status = loaded.paths.kind->findSections(loaded.archive);
  if (status.ok() && loaded.archive.soundCount == 0)
    status = ArchiveStatus{ArchiveError::kNoMarkers};
  if (!status.ok()) {
    if (pick.kind == SongPick::kChunk) return true;
    PrintArchiveError(status, loaded.paths);
    return false;
  }
  status = CheckSongChunks(loaded.archive);
  PrintArchiveError(status, loaded.paths);
  return status.ok();
}

int LoadParts(const ArchivePaths& paths, const SongPick& pick,
              LoadedArchive& loaded) {
  loaded.paths = paths;
  ArchiveFiles& files = loaded.files;
  if (!ReadPart(paths, paths.head, files.head, kMaxArchiveHeadBytes,
                kPartHeader))
    return -1;
  if (paths.kind->dictionaryStem != nullptr &&
      !ReadPart(paths, paths.dictionary, files.dictionary,
                kMaxArchiveHeadBytes, kPartDictionary))
    return -1;
  if (!ReadPart(paths, paths.data, files.data, kMaxArchiveDataBytes,
                kPartData))
    return -1;
  ArchiveStatus status = paths.kind->unpack(files, loaded.archive);
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  return CheckSections(loaded, pick) ? 0 : -1;
}

// Whether `a` and `b` reach the same data file and the same header, a
// header missing beside both counting as the same.
bool IsOneArchive(const ArchivePaths& a, const ArchivePaths& b) {
  return IsSameFile(a.data, b.data) &&
         (IsSameFile(a.head, b.head) || (!Exists(a.head) && !Exists(b.head)));
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, NameStart(path));
}

// Whether `name`, in `folder` whose names are `names`, is the data of an
// archive of `kind`, and where its other files are or would be.
bool FindKindIn(const ArchiveKind& kind, const std::string& folder,
                const std::vector<std::string>& names, const std::string& name,
                ArchivePaths& paths) {
  std::string ext;
  if (!MatchStem(name, kind.dataStem, ext)) return false;
  bool shared = !OtherCasesOf(folder, names, name).empty();
  paths = ArchivePaths{};
  paths.kind = &kind;
  paths.data = folder + name;
  paths.beside = names;
  bool found = FindBeside(folder, names, std::string(kind.headStem) + "." + ext,
                          name, shared, paths.head);
  if (kind.dictionaryStem != nullptr)
    found |= FindBeside(folder, names,
                        std::string(kind.dictionaryStem) + "." + ext, name,
                        shared, paths.dictionary);
  return found || kind.knownByName;
}

// Where the data of `kind` named `path` really is: the end of its chain of
// links; `path` itself when it is no link, or when the chain ends at a name
// that is no such data file.
std::string LocatedData(const std::string& path, const ArchiveKind& kind) {
  std::string end, folder, name, ext;
  int error = 0;
  if (!FollowLinks(path, end, error)) return path;
  SplitPath(end, folder, name);
  return MatchStem(name, kind.dataStem, ext) ? end : path;
}

void NoteBusy(const ArchivePaths& paths) {
  std::printf(kMsgArchiveBusy, PrintablePath(paths.data).c_str(),
              kFolderLockWaitSeconds);
}

}  // namespace

bool FindArchive(const char* path, ArchivePaths& paths,
                 const ArchivePaths* near) {
  std::string given, name, ext;
  SplitPath(path, given, name);
  std::vector<std::string> names;
  std::string listed;  // the folder `names` lists, once listed
  bool anyListed = false;
  for (const ArchiveKind* kind : kArchiveKinds) {
    if (!MatchStem(name, kind->dataStem, ext)) continue;
    std::string located = LocatedData(path, *kind), folder, own;
    SplitPath(located, folder, own);
    if (!anyListed || listed != folder) {
      bool nearby = near != nullptr && FolderOf(near->located) == folder;
      names = nearby ? near->beside : FolderNames(folder);
      listed = folder;
      anyListed = true;
    }
    if (!FindKindIn(*kind, folder, names, own, paths)) continue;
    paths.located = paths.data;
    paths.data = path;
    return true;
  }
  return false;
}

PairPaths PairOf(const ArchivePaths& paths) {
  return PairPaths{paths.located, paths.head};
}

bool LockArchives(const ArchivePaths* first, const ArchivePaths* second) {
  std::vector<std::string> folders;
  std::vector<const ArchivePaths*> archives;
  for (const ArchivePaths* paths : {first, second}) {
    if (paths == nullptr) continue;
    folders.push_back(FolderOf(paths->located));
    archives.push_back(paths);
  }
  size_t busy = 0;
  if (LockFolders(folders, busy) != FolderLock::kBusy) return true;
  NoteBusy(*archives[busy]);
  return false;
}

int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded) {
  if (!LockArchives(&paths, nullptr)) return -1;
  // Only a kind this tool writes can have a write of it stopped midway.
  if (paths.kind->pack != nullptr &&
      RecoverPair(PairOf(paths)) == PairRecovery::kFailed)
    return -1;
  try {
    return LoadParts(paths, pick, loaded);
  } catch (const std::exception&) {
    // Only allocation throws here.
    std::printf(kMsgOutOfMemoryReading, PrintablePath(paths.data).c_str());
    return -1;
  }
}

int LoadArchiveSong(Song& song, const SongPick& pick, const ArchivePaths& paths,
                    ArchiveSong& found) {
  if (pick.kind != SongPick::kSong && pick.kind != SongPick::kChunk) {
    std::printf(kMsgPickArchiveSong, PrintablePath(paths.data).c_str(),
                paths.kind->name, PrintablePath(paths.data).c_str());
    return -1;
  }
  LoadedArchive loaded;
  if (LoadArchive(paths, pick, loaded) != 0) return -1;
  SongSlot slot;
  ArchiveStatus status = ResolvePick(loaded.archive, pick, found.chunk);
  if (status.ok()) status = DescribeSongChunk(loaded.archive, found.chunk, slot);
  if (status.ok()) status = ReadArchiveSong(loaded.archive, found.chunk, song);
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  found.tagName = slot.name;
  return 0;
}

bool CheckHeadIsOwn(const ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(paths.located, folder, name);
  const std::vector<std::string>& names = paths.beside;
  for (const std::string& other : OtherCasesOf(folder, names, name)) {
    ArchivePaths theirs;
    if (!FindKindIn(*paths.kind, folder, names, other, theirs) ||
        !MatchStem(other, paths.kind->dataStem, ext))
      continue;
    // Once the pair is written, the other data file pairs only with the
    // header in its own case.
    std::string later =
        folder +
        NameInCaseOf(std::string(paths.kind->headStem) + "." + ext, other);
    if (theirs.head != paths.head && later != paths.head &&
        !IsSameFile(theirs.head, paths.head))
      continue;
    std::printf(kMsgHeaderShared, PrintablePath(paths.data).c_str(),
                PrintablePath(folder + other).c_str(),
                PrintablePath(paths.head).c_str());
    return false;
  }
  return true;
}

bool CheckNotInArchive(const std::string& written, const std::string& output,
                       const ArchivePaths& in) {
  for (const std::string* read : {&in.data, &in.head, &in.dictionary}) {
    if (!IsSameFile(written, *read)) continue;
    if (written == *read)
      std::printf(kMsgWriteBreaksArchive, PrintablePath(written).c_str(),
                  in.kind->name, PrintablePath(in.data).c_str());
    else
      std::printf(kMsgWriteChangesArchive, PrintablePath(written).c_str(),
                  PrintablePath(*read).c_str(), PrintablePath(output).c_str(),
                  PrintablePath(in.data).c_str());
    return false;
  }
  return true;
}

bool CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out) {
  if (IsSameFile(out.data, out.head)) {
    std::printf(kMsgDataIsHeader, PrintablePath(out.data).c_str(),
                PrintablePath(out.head).c_str(), out.kind->name);
    return false;
  }
  if (in == nullptr || IsOneArchive(*in, out)) return true;
  for (const std::string* written : {&out.data, &out.head})
    if (!CheckNotInArchive(*written, out.data, *in)) return false;
  return true;
}

void RefuseUnwrittenKind(const ArchivePaths& paths) {
  std::printf(kMsgPackedArchiveReadOnly, PrintablePath(paths.data).c_str(),
              paths.kind->name);
}

int WriteArchive(const AudioArchive& archive, const ArchivePaths& paths,
                 const ArchiveFiles& old) {
  if (paths.kind->pack == nullptr) {
    RefuseUnwrittenKind(paths);
    return -1;
  }
  ArchiveFiles packed;
  ArchiveStatus status = paths.kind->pack(archive, old, packed);
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  // The head and the data; a kind that rewrites a dictionary as well needs
  // the three replaced together.
  return ReplacePair(PairOf(paths), old.head, old.data,
                     packed.head, packed.data);
}
