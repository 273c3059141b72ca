#include "archives/archive_file.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "io/file_failure.h"
#include "io/file_system.h"
#include "io/folder_lock.h"
#include "io/whole_file.h"
#include "song/ascii.h"

namespace {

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

// A problem of the archive at `paths` whose message names only its files.
ArchiveProblem ProblemOf(const ArchivePaths& paths, ArchiveError error) {
  ArchiveProblem problem;
  problem.status.error = error;
  problem.paths = paths;
  return problem;
}

// Reads one of the archive's files, within `maxSize` bytes; a missing one
// is reported as missing from beside the data.
bool ReadPart(const ArchivePaths& paths, const std::string& path,
              uint64_t maxSize, std::vector<uint8_t>& bytes,
              ArchiveProblem& problem) {
  FileFailure failure;
  WholeFileLimit limit;
  limit.maxSize = maxSize;
  switch (ReadWholeFile(path.c_str(), bytes, &failure, &limit)) {
    case WholeFile::kRead:
      return true;
    case WholeFile::kTooLarge:
      problem.status = ArchiveStatus{ArchiveError::kPartTooLarge, maxSize};
      problem.other = path;
      return false;
    case WholeFile::kMissing:
      if (path != paths.data) {
        problem.status.error = ArchiveError::kPartMissing;
        problem.other = path;
        return false;
      }
      problem.file = FileError{FileAction::kOpen, path, failure};
      return false;
    case WholeFile::kUnreadable:
      problem.file = FileError{FileAction::kRead, path, failure};
      return false;
  }
  return false;
}

// The markers matter only to a run that picks its song by number or lists.
bool CheckSections(LoadedArchive& loaded, const SongPick& pick,
                   ArchiveStatus& status) {
  status = loaded.paths.kind->findSections(loaded.archive);
  if (status.ok() && loaded.archive.soundCount == 0)
    status = ArchiveStatus{ArchiveError::kNoMarkers};
  if (!status.ok()) {
    if (pick.kind != SongPick::kChunk) return false;
    status = ArchiveStatus{};
    return true;
  }
  status = CheckSongChunks(loaded.archive);
  return status.ok();
}

int LoadParts(const ArchivePaths& paths, const SongPick& pick,
              LoadedArchive& loaded, ArchiveProblem& problem) {
  loaded.paths = paths;
  ArchiveFiles& files = loaded.files;
  // The data first: a path that names no file is a file that could not be
  // opened, not an archive missing its other parts.
  if (!ReadPart(paths, paths.data, kMaxArchiveDataBytes, files.data, problem))
    return -1;
  if (!ReadPart(paths, paths.head, kMaxArchiveHeadBytes, files.head, problem))
    return -1;
  if (paths.kind->dictionaryStem != nullptr &&
      !ReadPart(paths, paths.dictionary, kMaxArchiveHeadBytes,
                files.dictionary, problem))
    return -1;
  problem.status = paths.kind->unpack(files, loaded.archive);
  if (!problem.status.ok()) return -1;
  return CheckSections(loaded, pick, problem.status) ? 0 : -1;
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

// Which part of an archive of `kind` the file `name` is named as, besides
// its data: "header", "dictionary" or nullptr; its extension in `ext`.
const char* PartNamed(const std::string& name, const ArchiveKind& kind,
                      std::string& ext) {
  if (MatchStem(name, kind.headStem, ext)) return "header";
  if (kind.dictionaryStem != nullptr &&
      MatchStem(name, kind.dictionaryStem, ext))
    return "dictionary";
  return nullptr;
}

}  // namespace

const char* FindArchiveOfPart(const char* path, ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(path, folder, name);
  for (const ArchiveKind* kind : kArchiveKinds) {
    const char* part = PartNamed(name, *kind, ext);
    if (part == nullptr) continue;
    std::string data;
    if (FindBeside(folder, FolderNames(folder),
                   std::string(kind->dataStem) + "." + ext, name, false,
                   data) &&
        FindArchive(data.c_str(), paths))
      return part;
  }
  return nullptr;
}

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

bool LockArchives(const ArchivePaths* first, const ArchivePaths* second,
                  ArchiveProblem& problem) {
  std::vector<std::string> folders;
  std::vector<const ArchivePaths*> archives;
  for (const ArchivePaths* paths : {first, second}) {
    if (paths == nullptr) continue;
    folders.push_back(FolderOf(paths->located));
    archives.push_back(paths);
  }
  size_t busy = 0;
  if (LockFolders(folders, busy) != FolderLock::kBusy) return true;
  problem = ProblemOf(*archives[busy], ArchiveError::kArchiveBusy);
  problem.status.first = kFolderLockWaitSeconds;
  return false;
}

int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded, ArchiveProblem& problem) {
  problem = ProblemOf(paths, ArchiveError::kNone);
  if (!LockArchives(&paths, nullptr, problem)) return -1;
  if (RecoverPair(ReplacedPaths(paths), &problem.pair) ==
      PairRecovery::kFailed)
    return -1;
  try {
    return LoadParts(paths, pick, loaded, problem);
  } catch (const std::exception&) {
    // Only allocation throws here, before any failure is noted.
    problem.outOfMemory = true;
    return -1;
  }
}

std::string PrintableTagName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (c < ' ' || c > '~') c = '?';
  return shown;
}

namespace {

// "3 GETTHEM, 7 VICTORS": the songs of `chunks` by number and name.
std::string SongList(const AudioArchive& archive,
                     const std::vector<size_t>& chunks) {
  std::string list;
  SongSlot slot;
  for (size_t c : chunks) {
    DescribeSongChunk(archive, c, slot);  // every song chunk has been checked
    if (!list.empty()) list += ", ";
    list += std::to_string(c - FirstSongChunk(archive)) + " " +
            PrintableTagName(slot.name);
  }
  return list.empty() ? "none" : list;
}

// The song chunks that have a name.
std::vector<size_t> NamedChunks(const AudioArchive& archive) {
  std::vector<size_t> named;
  SongSlot slot;
  for (size_t c = FirstSongChunk(archive); c < archive.chunks.size(); ++c)
    if (DescribeSongChunk(archive, c, slot).ok() && !slot.name.empty())
      named.push_back(c);
  return named;
}

// The one chunk whose song the name of `pick` names.
bool ResolveName(const LoadedArchive& loaded, const SongPick& pick,
                 size_t& chunk, ArchiveProblem& problem) {
  const AudioArchive& a = loaded.archive;
  std::vector<size_t> named = ChunksNamed(a, pick.name);
  if (named.size() == 1) {
    chunk = named[0];
    return true;
  }
  problem = ProblemOf(loaded.paths, named.empty()
                                        ? ArchiveError::kNoSongNamed
                                        : ArchiveError::kSongNamedTwice);
  problem.picked = pick.name;
  problem.songs = SongList(a, named.empty() ? NamedChunks(a) : named);
  return false;
}

}  // namespace

bool PickChunk(const LoadedArchive& loaded, const SongPick& pick,
               size_t& chunk, ArchiveProblem& problem) {
  if (pick.kind == SongPick::kName)
    return ResolveName(loaded, pick, chunk, problem);
  problem = ProblemOf(loaded.paths, ArchiveError::kNone);
  problem.status = ResolvePick(loaded.archive, pick, chunk);
  return problem.status.ok();
}

int LoadArchiveSong(Song& song, const SongPick& pick, const ArchivePaths& paths,
                    ArchiveSong& found, ArchiveProblem* problem) {
  ArchiveProblem unsaid;
  ArchiveProblem& why = problem != nullptr ? *problem : unsaid;
  if (pick.kind != SongPick::kSong && pick.kind != SongPick::kChunk &&
      pick.kind != SongPick::kName) {
    why = ProblemOf(paths, ArchiveError::kPickArchiveSong);
    return -1;
  }
  LoadedArchive loaded;
  if (LoadArchive(paths, pick, loaded, why) != 0) return -1;
  size_t chunk = 0;
  if (!PickChunk(loaded, pick, chunk, why)) return -1;
  ArchiveStatus& status = why.status;
  status = DescribeSongChunk(loaded.archive, chunk, found.slot);
  if (status.ok()) status = ReadArchiveSong(loaded.archive, chunk, song);
  if (!status.ok()) return -1;
  found.number = chunk - FirstSongChunk(loaded.archive);
  found.trailer = SongTrailer(loaded.archive, found.slot);
  return 0;
}

bool CheckHeadIsOwn(const ArchivePaths& paths, ArchiveProblem& problem) {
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
    problem = ProblemOf(paths, ArchiveError::kHeaderShared);
    problem.other = folder + other;
    return false;
  }
  return true;
}

bool CheckNotInArchive(const std::string& written, const std::string& output,
                       const ArchivePaths& in, ArchiveProblem& problem) {
  for (const std::string* read : {&in.data, &in.head, &in.dictionary}) {
    if (!IsSameFile(written, *read)) continue;
    problem = ProblemOf(in, written == *read
                                ? ArchiveError::kWriteBreaksArchive
                                : ArchiveError::kWriteChangesArchive);
    problem.other = written;
    problem.sameAs = *read;
    problem.output = output;
    return false;
  }
  return true;
}

bool CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out,
                     ArchiveProblem& problem) {
  if (IsSameFile(out.data, out.head)) {
    problem = ProblemOf(out, ArchiveError::kDataIsHeader);
    return false;
  }
  if (in == nullptr || IsOneArchive(*in, out)) return true;
  for (const std::string* written : {&out.data, &out.head})
    if (!CheckNotInArchive(*written, out.data, *in, problem)) return false;
  return true;
}

ArchiveProblem HeadInExecutableRefusal(const ArchivePaths& paths) {
  return ProblemOf(paths, ArchiveError::kPackedArchiveNeedsExternal);
}

PairPaths ReplacedPaths(const ArchivePaths& paths) {
  return PairPaths{paths.located, paths.head, paths.dictionary};
}

bool BuildArchiveFiles(const AudioArchive& archive, const LoadedArchive& base,
                       ArchiveFiles& files, ArchiveProblem& problem) {
  problem = ProblemOf(base.paths, ArchiveError::kNone);
  problem.status = base.paths.kind->pack(archive, base.files, files);
  return problem.status.ok();
}

int ReplaceArchiveFiles(const ArchivePaths& paths, const ArchiveFiles& old,
                        const ArchiveFiles& fresh, ArchiveProblem& problem) {
  problem = ProblemOf(paths, ArchiveError::kNone);
  return ReplacePair(ReplacedPaths(paths), old, fresh, &problem.pair);
}
