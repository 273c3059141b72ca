#include "archives/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "archives/archive_error.h"
#include "archives/messages.h"
#include "forms/messages.h"
#include "archives/packed_archive.h"
#include "io/file_failure.h"
#include "io/file_system.h"
#include "io/printable_path.h"
#include "io/whole_file.h"
#include "song/ascii.h"

namespace {

// The forms of archive, told apart by the names of their files: the data
// file the user names and the files found beside it. The pair comes first;
// packed data is taken for an archive only when its head or dictionary is
// there, since AUDIO.ext alone is a common name.
struct ArchiveForm {
  const char* name;
  const char* dataStem;
  const char* headStem;
  const char* dictionaryStem;  // nullptr: none
};

const ArchiveForm kPairForm = {"audio archive", "AUDIOT", "AUDIOHED", nullptr};
const ArchiveForm kPackedForm = {"packed audio archive", "AUDIO", "AUDIOHHD",
                                 "AUDIODCT"};
const ArchiveForm* const kArchiveForms[] = {&kPairForm, &kPackedForm};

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

// Which part of an archive of `form` the file `name` is named as, besides
// its data: "header", "dictionary" or nullptr; its extension in `ext`.
const char* PartNamed(const std::string& name, const ArchiveForm& form,
                      std::string& ext) {
  if (MatchStem(name, form.headStem, ext)) return "header";
  if (form.dictionaryStem != nullptr &&
      MatchStem(name, form.dictionaryStem, ext))
    return "dictionary";
  return nullptr;
}

void PrintMissing(const ArchivePaths& paths, const std::string& missing) {
  std::printf(kMsgArchivePartMissing, PrintablePath(paths.data).c_str(),
              paths.name, PrintablePath(missing).c_str());
}

// Reads one of the archive's files; a missing one is reported as missing
// from beside the data.
bool ReadPart(const ArchivePaths& paths, const std::string& path,
              std::vector<uint8_t>& bytes) {
  FileFailure failure;
  switch (ReadWholeFile(path.c_str(), bytes, &failure)) {
    case WholeFile::kRead:
      return true;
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
  ArchiveStatus status;
  if (!loaded.paths.packed) status = FindSections(loaded.archive);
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
  // The data first: a path that names no file is a file that could not be
  // opened, not an archive missing its other parts.
  if (!ReadPart(paths, paths.data, loaded.data)) return -1;
  if (!ReadPart(paths, paths.head, loaded.head)) return -1;
  std::vector<uint8_t> dictionary;
  if (paths.packed && !ReadPart(paths, paths.dictionary, dictionary)) return -1;
  ArchiveStatus status =
      paths.packed
          ? UnpackAudioArchive(loaded.head, dictionary, loaded.data,
                               loaded.archive)
          : SplitAudioArchive(loaded.head, loaded.data, loaded.archive);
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

}  // namespace

bool FindArchive(const char* path, ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(path, folder, name);
  std::vector<std::string> names;
  bool shared = false;
  for (const ArchiveForm* form : kArchiveForms) {
    if (!MatchStem(name, form->dataStem, ext)) continue;
    if (names.empty()) {
      names = FolderNames(folder);
      shared = !OtherCasesOf(folder, names, name).empty();
    }
    paths = ArchivePaths{};
    paths.packed = form->dictionaryStem != nullptr;
    paths.data = path;
    paths.name = form->name;
    bool found =
        FindBeside(folder, names, std::string(form->headStem) + "." + ext,
                   name, shared, paths.head);
    if (paths.packed)
      found |= FindBeside(folder, names,
                          std::string(form->dictionaryStem) + "." + ext, name,
                          shared, paths.dictionary);
    if (found || !paths.packed) return true;
  }
  return false;
}

const char* FindArchiveOfPart(const char* path, ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(path, folder, name);
  for (const ArchiveForm* form : kArchiveForms) {
    const char* part = PartNamed(name, *form, ext);
    if (part == nullptr) continue;
    std::string data;
    if (FindBeside(folder, FolderNames(folder),
                   std::string(form->dataStem) + "." + ext, name, false,
                   data) &&
        FindArchive(data.c_str(), paths))
      return part;
  }
  return nullptr;
}

int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded) {
  if (!paths.packed &&
      RecoverPair(PairPaths{paths.data, paths.head}) == PairRecovery::kFailed)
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
                paths.name, ProgramName().c_str(),
                PrintablePath(paths.data).c_str());
    return -1;
  }
  LoadedArchive loaded;
  if (LoadArchive(paths, pick, loaded) != 0) return -1;
  size_t chunk = 0;
  ArchiveStatus status = ResolvePick(loaded.archive, pick, chunk);
  if (status.ok()) status = DescribeSongChunk(loaded.archive, chunk, found.slot);
  if (status.ok()) status = ReadArchiveSong(loaded.archive, chunk, song);
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  found.number = chunk - FirstSongChunk(loaded.archive);
  found.trailer = SongTrailer(loaded.archive, found.slot);
  return 0;
}

int CheckHeadIsOwn(const ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(paths.data, folder, name);
  std::vector<std::string> names = FolderNames(folder);
  for (const std::string& other : OtherCasesOf(folder, names, name)) {
    ArchivePaths theirs;
    if (!FindArchive((folder + other).c_str(), theirs) || theirs.packed ||
        !MatchStem(other, kPairForm.dataStem, ext))
      continue;
    // Once the pair is written, the other data file pairs only with the
    // header in its own case.
    std::string later = folder + NameInCaseOf(std::string(kPairForm.headStem) +
                                                  "." + ext,
                                              other);
    if (theirs.head != paths.head && later != paths.head &&
        !IsSameFile(theirs.head, paths.head))
      continue;
    std::printf(kMsgHeaderShared, PrintablePath(paths.data).c_str(),
                PrintablePath(folder + other).c_str(),
                PrintablePath(paths.head).c_str());
    return -1;
  }
  return 0;
}

int CheckNotInArchive(const std::string& written, const std::string& output,
                      const ArchivePaths& in) {
  for (const std::string* read : {&in.data, &in.head, &in.dictionary}) {
    if (!IsSameFile(written, *read)) continue;
    if (written == *read)
      std::printf(kMsgWriteBreaksArchive, PrintablePath(written).c_str(),
                  in.name, PrintablePath(in.data).c_str());
    else
      std::printf(kMsgWriteChangesArchive, PrintablePath(written).c_str(),
                  PrintablePath(*read).c_str(), PrintablePath(output).c_str(),
                  PrintablePath(in.data).c_str());
    return -1;
  }
  return 0;
}

int CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out) {
  if (IsSameFile(out.data, out.head)) {
    std::printf(kMsgDataIsHeader, PrintablePath(out.data).c_str(),
                PrintablePath(out.head).c_str(), out.name);
    return -1;
  }
  if (in == nullptr || IsOneArchive(*in, out)) return 0;
  for (const std::string* written : {&out.data, &out.head})
    if (CheckNotInArchive(*written, out.data, *in) != 0) return -1;
  return 0;
}

void RefusePackedOutput(const ArchivePaths& paths) {
  std::printf(kMsgPackedArchiveReadOnly, PrintablePath(paths.data).c_str(),
              paths.name);
}

int WriteArchive(const AudioArchive& archive, const ArchivePaths& paths,
                 const std::vector<uint8_t>& oldHead,
                 const std::vector<uint8_t>& oldData) {
  if (paths.packed) {
    RefusePackedOutput(paths);
    return -1;
  }
  std::vector<uint8_t> head, data;
  JoinAudioArchive(archive, head, data);
  return ReplacePair(PairPaths{paths.data, paths.head}, oldHead, oldData, head,
                     data);
}
