/*
 * Finds an audio archive from the name of its data file, loads it, takes one song out of it,
 * writes it back, and prints error lines. FindArchive comes first: it fills the ArchivePaths that
 * the loading, writing and printing functions take. LoadArchive reads the files whole, splits or
 * unpacks them into a LoadedArchive and checks the sections; LoadArchiveSong builds on it to read
 * the picked chunk. Format failures travel as an ArchiveStatus until PrintArchiveError turns them
 * into text, while ReadPart prints file failures on the spot. No variable here keeps state between
 * calls.
 */
#include "forms/archive_file.h"

#include <dirent.h>

#include <cstdio>
#include <exception>

#include "forms/packed_archive.h"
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

// The null dictionary stem also marks this form as not packed: FindArchive sets paths.packed from
// it, and the loading and writing code branches on that flag.
const ArchiveForm kPairForm = {"audio archive", "AUDIOT", "AUDIOHED", nullptr};
const ArchiveForm kPackedForm = {"packed audio archive", "AUDIO", "AUDIOHHD",
                                 "AUDIODCT"};
// MatchStem compares the whole stem, so AUDIOT.WL1 fits only the first form and AUDIO.WL1 only the
// second.
const ArchiveForm* const kArchiveForms[] = {&kPairForm, &kPackedForm};

// The folder keeps its slash, so folder + name gives the path back: "games/AUDIOT.WL1" becomes
// "games/" and "AUDIOT.WL1". A bare name leaves the folder empty, which FindBeside opens as ".".
void SplitPath(const std::string& path, std::string& folder,
               std::string& name) {
  size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of `name` when its stem is `stem`: "WL1" in "AUDIOT.WL1".
// A second extension ("AUDIOT.WL1.bak") makes it another file.
bool MatchStem(const std::string& name, const char* stem, std::string& ext) {
  size_t dot = name.find('.');
  // Refuses a name without a dot, with nothing after the dot, or with a second dot.
  if (dot == std::string::npos || dot + 1 == name.size() ||
      name.find('.', dot + 1) != std::string::npos)
    return false;
  if (!EqualsIgnoringCase(name.substr(0, dot).c_str(), stem)) return false;
  // Keeps the case the user typed, since FindArchive builds the names of the companion files from
  // it.
  ext = name.substr(dot + 1);
  return true;
}

// The file of `folder` named `wanted`, in whatever case it has there; when
// there is none, `wanted` in the case of `like` (lower case for
// "audiot.sdm"). Returns whether it is there.
bool FindBeside(const std::string& folder, const std::string& wanted,
                const std::string& like, std::string& path) {
  // A folder that cannot be opened counts as one that lacks the file, so `path` still gets a name
  // to show in a message.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      // When several names differ only in case, the first one readdir returns wins. The path is
      // built before closedir because the entry belongs to the open directory stream.
      if (EqualsIgnoringCase(entry->d_name, wanted.c_str())) {
        path = folder + entry->d_name;
        closedir(dir);
        return true;
      }
    }
    closedir(dir);
  }
  // Only the first letter of `like` decides: "AUDIOHED.sdm" becomes "audiohed.sdm" beside
  // "audiot.sdm", but stays as it is beside "AUDIOT.sdm".
  bool lower = !like.empty() && LowerAscii(like[0]) == like[0];
  std::string name = wanted;
  if (lower)
    for (char& c : name) c = LowerAscii(c);
  path = folder + name;
  return false;
}

void PrintMissing(const ArchivePaths& paths, const std::string& missing) {
  std::printf("ERROR: %s is the data of an %s, but %s is not beside it\n",
              PrintablePath(paths.data).c_str(), paths.name,
              PrintablePath(missing).c_str());
}

// Reads one of the archive's files; a missing one is reported as missing
// from beside the data.
bool ReadPart(const ArchivePaths& paths, const std::string& path,
              std::vector<uint8_t>& bytes) {
  switch (ReadWholeFile(path.c_str(), bytes)) {
    case WholeFile::kRead:
      return true;
    case WholeFile::kMissing:
      // FindArchive accepts a pair without its header, and a packed archive with just one of its
      // two companions, so the absence of a part is reported here. The data file is the one the
      // user named, so it gets the plain message.
      if (path == paths.data)
        std::printf("ERROR: could not open %s\n", PrintablePath(path).c_str());
      else
        PrintMissing(paths, path);
      return false;
    case WholeFile::kUnreadable:
      std::printf("ERROR: could not read %s\n", PrintablePath(path).c_str());
      return false;
  }
  return false;
}

// The markers matter only to a run that picks its song by number or lists.
bool CheckSections(LoadedArchive& loaded, const SongPick& pick) {
  ArchiveStatus status;
  // FindSections runs for a pair only; for a packed archive the status keeps its initial value and
  // soundCount is tested as UnpackAudioArchive left it.
  if (!loaded.paths.packed) status = FindSections(loaded.archive);
  if (status.ok() && loaded.archive.soundCount == 0)
    status = ArchiveStatus{ArchiveError::kNoMarkers};
  if (!status.ok()) {
    // A pick by chunk number does not need to know where the songs start, so unusable markers are
    // let through without a message and the song chunks go unchecked.
    if (pick.kind == SongPick::kChunk) return true;
    PrintArchiveError(status, loaded.paths);
    return false;
  }
  // Once the sections are known this check applies to every kind of pick, a chunk pick included,
  // and its failure refuses the load.
  status = CheckSongChunks(loaded.archive);
  PrintArchiveError(status, loaded.paths);
  return status.ok();
}

int LoadParts(const ArchivePaths& paths, const SongPick& pick,
              LoadedArchive& loaded) {
  // Set before anything can fail, as CheckSections takes the packed flag and the names for its
  // messages from `loaded`, not from `paths`.
  loaded.paths = paths;
  // The companions are read before the data, so a missing header or dictionary is reported without
  // loading the data first.
  if (!ReadPart(paths, paths.head, loaded.head)) return -1;
  std::vector<uint8_t> dictionary;
  if (paths.packed && !ReadPart(paths, paths.dictionary, dictionary)) return -1;
  if (!ReadPart(paths, paths.data, loaded.data)) return -1;
  ArchiveStatus status =
      paths.packed
          ? UnpackAudioArchive(loaded.head, dictionary, loaded.data,
                               loaded.archive)
          : SplitAudioArchive(loaded.head, loaded.data, loaded.archive);
  // Prints nothing for kNone, so it can be called before the status is tested.
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  return CheckSections(loaded, pick) ? 0 : -1;
}

using Count = unsigned long long;

// uint64_t may be unsigned long, which does not match %llu; the cast gives printf the exact type
// on every platform.
Count Num(uint64_t n) { return static_cast<Count>(n); }

void PrintHeaderError(const ArchiveStatus& s, const ArchivePaths& paths) {
  // These strings must outlive the printf calls below, which use pointers into them.
  std::string headShown = PrintablePath(paths.head);
  std::string dataShown = PrintablePath(paths.data);
  const char* head = headShown.c_str();
  const char* data = dataShown.c_str();
  switch (s.error) {
    case ArchiveError::kHeaderSize:
      std::printf(
          "ERROR: %s is not the header of an %s: its %llu bytes are "
          "not two or more 4-byte offsets\n",
          head, paths.name, Num(s.first));
      return;
    case ArchiveError::kFirstOffset:
      std::printf(
          "ERROR: %s is not the header of an %s: its first offset is "
          "%llu, not 0\n",
          head, paths.name, Num(s.first));
      return;
    case ArchiveError::kOffsetFalls:
      std::printf(
          "ERROR: %s is not the header of an %s: offset %llu, %llu, "
          "falls below the one before it, %llu\n",
          head, paths.name, Num(s.first), Num(s.second), Num(s.third));
      return;
    case ArchiveError::kOffsetPastEnd:
      std::printf(
          "ERROR: %s does not match %s: its offset %llu, %llu, lies "
          "past the end of the data at byte %llu\n",
          head, data, Num(s.first), Num(s.second), Num(s.third));
      return;
    case ArchiveError::kDataPastEnd:
      std::printf(
          "ERROR: %s does not match %s: its last offset ends the "
          "chunks at byte %llu, but the data has %llu bytes\n",
          head, data, Num(s.first), Num(s.second));
      return;
    // PrintArchiveError prints the rest.
    case ArchiveError::kNone:
    case ArchiveError::kNoMarkers:
    case ArchiveError::kMarkersInconsistent:
    case ArchiveError::kSongCutShort:
    case ArchiveError::kSongLengthNotWhole:
    case ArchiveError::kNoSuchSong:
    case ArchiveError::kNoSuchChunk:
    case ArchiveError::kNotASongChunk:
    case ArchiveError::kSongTooLarge:
    case ArchiveError::kPackedHeadSize:
    case ArchiveError::kPackedDictionarySize:
    case ArchiveError::kPackedChunkPastEnd:
    case ArchiveError::kPackedChunkCutShort:
    case ArchiveError::kPackedBadNode:
      return;
  }
}

}  // namespace

bool FindArchive(const char* path, ArchivePaths& paths) {
  std::string folder, name, ext;
  SplitPath(path, folder, name);
  for (const ArchiveForm* form : kArchiveForms) {
    if (!MatchStem(name, form->dataStem, ext)) continue;
    // Clears whatever the caller's struct held. The fields are filled before the form is accepted,
    // so `paths` means something only when the result is true.
    paths = ArchivePaths{};
    paths.packed = form->dictionaryStem != nullptr;
    paths.data = path;
    paths.name = form->name;
    bool found = FindBeside(folder, std::string(form->headStem) + "." + ext,
                            name, paths.head);
    // Uses |= and not ||, because the second search must run even when the head was found: it also
    // fills paths.dictionary.
    if (paths.packed)
      found |= FindBeside(folder, std::string(form->dictionaryStem) + "." + ext,
                          name, paths.dictionary);
    // AUDIOT.WL1 is accepted even without its header, leaving ReadPart to name what is missing.
    // AUDIO.WL1 with neither companion is not an archive.
    if (found || !paths.packed) return true;
  }
  return false;
}

int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded) {
  // Runs on the same two files that WriteArchive hands to ReplacePair, and before either is read.
  // Packed archives are never written here, so they skip it.
  if (!paths.packed &&
      RecoverPair(PairPaths{paths.data, paths.head}) == PairRecovery::kFailed)
    return -1;
  try {
    return LoadParts(paths, pick, loaded);
  } catch (const std::exception&) {
    // Only allocation throws here.
    std::printf("ERROR: out of memory while reading %s\n",
                PrintablePath(paths.data).c_str());
    return -1;
  }
}

int LoadArchiveSong(Song& song, SongRead& read, const ArchivePaths& paths) {
  // Refuses before any file is read when no song was picked.
  if (read.pick.kind != SongPick::kSong && read.pick.kind != SongPick::kChunk) {
    std::printf(
        "ERROR: %s is an %s: pick one of its songs with /song <n>, "
        "or list them with: QUILLBARROW %s /list\n",
        PrintablePath(paths.data).c_str(), paths.name,
        PrintablePath(paths.data).c_str());
    return -1;
  }
  LoadedArchive loaded;
  if (LoadArchive(paths, read.pick, loaded) != 0) return -1;
  SongSlot slot;
  // Each step runs only if the one before succeeded, and all three share read.chunk: ResolvePick
  // goes first because the other two need the chunk number.
  ArchiveStatus status = ResolvePick(loaded.archive, read.pick, read.chunk);
  if (status.ok()) status = DescribeSongChunk(loaded.archive, read.chunk, slot);
  if (status.ok()) status = ReadArchiveSong(loaded.archive, read.chunk, song);
  PrintArchiveError(status, paths);
  if (!status.ok()) return -1;
  // Set only after all steps succeeded, so a failed load does not mark `read` as coming from an
  // archive.
  read.found = FormatChunk;
  read.fromArchive = true;
  read.tagName = slot.name;
  return 0;
}

// What first, second and third hold depends on the error, so a new error needs its case here to
// match the order in which its numbers are stored.
void PrintArchiveError(const ArchiveStatus& s, const ArchivePaths& paths) {
  std::string dataShown = PrintablePath(paths.data);
  const char* data = dataShown.c_str();
  switch (s.error) {
    case ArchiveError::kNone:
      return;
    case ArchiveError::kHeaderSize:
    case ArchiveError::kFirstOffset:
    case ArchiveError::kOffsetFalls:
    case ArchiveError::kOffsetPastEnd:
    case ArchiveError::kDataPastEnd:
      PrintHeaderError(s, paths);
      return;
    // The advice to name a chunk works because CheckSections lets a chunk pick pass when the
    // markers fail.
    case ArchiveError::kNoMarkers:
      std::printf(
          "ERROR: %s has no \"!ID!\" markers to show where its songs "
          "start: name a song's chunk with /song c<chunk>\n",
          data);
      return;
    case ArchiveError::kMarkersInconsistent:
      std::printf(
          "ERROR: %s has \"!ID!\" markers that do not agree: chunk "
          "%llu holds one alone, but chunk %llu does not end with one; "
          "name a song's chunk with /song c<chunk>\n",
          data, Num(s.first), Num(s.second));
      return;
    case ArchiveError::kSongCutShort:
      std::printf(
          "ERROR: %s is cut short: song chunk %llu gives a length of "
          "%llu bytes but holds %llu after it\n",
          data, Num(s.first), Num(s.second), Num(s.third));
      return;
    case ArchiveError::kSongLengthNotWhole:
      std::printf(
          "ERROR: %s is not a valid %s: song chunk %llu gives a "
          "length of %llu bytes, not whole 4-byte Commands\n",
          data, paths.name, Num(s.first), Num(s.second));
      return;
    case ArchiveError::kNoSuchSong:
      // Here `second` is the number of songs: 5 prints "0 to 4". Zero has its own message, as
      // there is no last song to name.
      if (s.second == 0)
        std::printf("ERROR: %s has no song slots\n", data);
      else
        std::printf("ERROR: %s has no song %llu: its songs are 0 to %llu\n",
                    data, Num(s.first), Num(s.second - 1));
      return;
    case ArchiveError::kNoSuchChunk:
      std::printf("ERROR: %s has no chunk %llu: its chunks are 0 to %llu\n",
                  data, Num(s.first), Num(s.second - 1));
      return;
    case ArchiveError::kNotASongChunk:
      std::printf(
          "ERROR: chunk %llu of %s is a sound, not a song: its songs "
          "start at chunk %llu\n",
          Num(s.first), data, Num(s.second));
      return;
    // Unlike the other song errors, the chunk number is in `third`; `first` is the size the song
    // would take and `second` the length offered to /truncate.
    case ArchiveError::kSongTooLarge:
      std::printf(
          "ERROR: song chunk %llu of %s would take %llu bytes, more "
          "than the %zu a chunk holds: /truncate 0 %llu keeps the "
          "opening that fits\n",
          Num(s.third), data, Num(s.first), kMaxSongChunk, Num(s.second));
      return;
    case ArchiveError::kPackedHeadSize:
      std::printf(
          "ERROR: %s is not the head of a %s: its %llu bytes are not "
          "two or more 4-byte offsets\n",
          PrintablePath(paths.head).c_str(), paths.name, Num(s.first));
      return;
    case ArchiveError::kPackedDictionarySize:
      std::printf(
          "ERROR: %s is not the dictionary of a %s: it has %llu "
          "bytes, not %zu\n",
          PrintablePath(paths.dictionary).c_str(), paths.name, Num(s.first),
          kDictionarySize);
      return;
    case ArchiveError::kPackedChunkPastEnd:
      std::printf(
          "ERROR: %s does not match %s: chunk %llu starts at byte "
          "%llu, past the end of the data at byte %llu\n",
          PrintablePath(paths.head).c_str(), data, Num(s.first), Num(s.second),
          Num(s.third));
      return;
    case ArchiveError::kPackedChunkCutShort:
      std::printf(
          "ERROR: %s is cut short: chunk %llu ends before its %llu "
          "expanded bytes\n",
          data, Num(s.first), Num(s.second));
      return;
    case ArchiveError::kPackedBadNode:
      std::printf(
          "ERROR: %s does not decode with %s: chunk %llu names node "
          "%llu, past the dictionary's end\n",
          data, PrintablePath(paths.dictionary).c_str(), Num(s.first),
          Num(s.second));
      return;
  }
}

void RefusePackedOutput(const ArchivePaths& paths) {
  std::printf(
      "ERROR: %s is a %s, which this tool only reads: its head and "
      "dictionary live inside the game's executable, which a "
      "rewritten archive would no longer match\n",
      PrintablePath(paths.data).c_str(), paths.name);
}

int WriteArchive(const AudioArchive& archive, const ArchivePaths& paths,
                 const std::vector<uint8_t>& oldHead,
                 const std::vector<uint8_t>& oldData) {
  // Checked before anything is joined, so a packed archive's files are left untouched.
  if (paths.packed) {
    RefusePackedOutput(paths);
    return -1;
  }
  std::vector<uint8_t> head, data;
  JoinAudioArchive(archive, head, data);
  // The paths go in as data then head, but the bytes as head then data, old before new. All four
  // byte arrays have the same type, so the compiler would not catch a swap.
  return ReplacePair(PairPaths{paths.data, paths.head}, oldHead, oldData, head,
                     data);
}
