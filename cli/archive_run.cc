#include "cli/archive_run.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/run_summary.h"
#include "cli/pipeline.h"
#include "archives/archive_file.h"
#include "files/song_file.h"
#include "io/file_system.h"
#include "io/printable_path.h"
#include "io/printf_like.h"
#include "io/whole_file.h"
#include "song/opl2.h"

namespace {

constexpr size_t kMaxTagNameLength = kTagNameSize - 1;  // and its NUL

// The name of `path` without its folder and its extension.
std::string FileStem(const char* path) {
  std::string name = path;
  name.erase(0, NameStart(name));
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

// The length of the "03-" that "/song all" puts before a song's name, or 0.
size_t NumberPrefixLength(const std::string& stem) {
  size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9')
    ++digits;
  return digits > 0 && digits < stem.size() && stem[digits] == '-' ? digits + 1
                                                                   : 0;
}

// `name` with only the characters any file system takes.
std::string FileSafeName(const std::string& name) {
  std::string safe;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c >= '0' && c <= '9') || c == '_' || c == '-';
    safe += plain ? c : '_';
  }
  return safe;
}

// A tag names a song as the games' own source did its file: "GETTHEM" for
// getthem.imf or 03-GETTHEM.wlf, in capitals and at most 15 characters.
// "" keeps the name the slot has: where the file was named after it, as a
// song taken out with "/song all" is, its bytes stay as they were.
std::string TagNameFromPath(const char* path, const std::string& slotName) {
  std::string name = FileStem(path);
  name.erase(0, NumberPrefixLength(name));
  if (EqualsIgnoringCase(name.c_str(), FileSafeName(slotName).c_str()))
    return "";
  if (name.size() > kMaxTagNameLength) name.resize(kMaxTagNameLength);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return name;
}

// The name the slot's tag takes for the song read from `path`, "" keeping
// its own: another archive's song brings its tag's name.
std::string NewTagName(const SongRead& read, const char* path,
                       const std::string& slotName) {
  if (read.fromArchive)
    return read.slot.name == slotName ? "" : read.slot.name;
  return TagNameFromPath(path, slotName);
}

// "03-GETTHEM.wlf": the song's number and its tag's name, with only the
// characters any file system takes, named for the rate it plays at.
std::string SongFileName(size_t number, const std::string& name,
                         SongFormat form, uint16_t rate) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02zu", number);
  std::string file = prefix;
  if (!name.empty()) file += "-" + FileSafeName(name);
  if (form == FormatZrt) return file + ".zrt";
  return file + (rate == kArchiveRate ? ".wlf" : ".imf");
}

// Prints the message `format` and returns the exit status of a refusal.
QB_PRINTF_LIKE(1, 2) int Refuse(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  return 1;
}

// Whether `status` lets the run go on; when not, prints its one line.
bool Check(const ArchiveStatus& status, const ArchivePaths& paths) {
  ArchiveProblem problem;
  problem.status = status;
  problem.paths = paths;
  return Succeeded(status.ok(), problem);
}

// Loads the archive at `paths` whole; when not, prints why.
bool Loaded(const ArchivePaths& paths, const SongPick& pick,
            LoadedArchive& loaded) {
  ArchiveProblem problem;
  return Succeeded(LoadArchive(paths, pick, loaded, problem) == 0, problem);
}

// Takes the locks of the archives the run reads and writes, in one order;
// when another run holds one too long, prints why.
bool Locked(const RunPlan& plan) {
  ArchiveProblem problem;
  return Succeeded(
      LockArchives(plan.archiveInput ? &plan.inArchive : nullptr,
                   plan.archiveOutput ? &plan.outArchive : nullptr, problem),
      problem);
}

// The listing: the sections, then a row per song slot.

// The chunks of a section that hold a sound: not empty, and not the marker
// that ends the digitized slots.
size_t CountUsed(const AudioArchive& archive, size_t first, size_t count) {
  size_t used = 0;
  for (size_t c = first; c < first + count; ++c) {
    const std::vector<uint8_t>& chunk = archive.chunks[c];
    if (!chunk.empty() && !IsMarkerAlone(chunk)) ++used;
  }
  return used;
}

void PrintSections(const LoadedArchive& loaded) {
  const AudioArchive& a = loaded.archive;
  const ArchivePaths& p = loaded.paths;
  size_t n = a.soundCount;
  switch (p.kind->id) {
    case ArchiveKindId::kPair:
      std::printf(kMsgListArchive, PrintablePath(p.data).c_str(),
                  PrintablePath(p.head).c_str(), a.chunks.size(), a.rate);
      break;
    case ArchiveKindId::kPacked:
      std::printf(kMsgListPackedArchive, PrintablePath(p.data).c_str(),
                  PrintablePath(p.head).c_str(),
                  PrintablePath(p.dictionary).c_str(), a.chunks.size(), a.rate);
      break;
  }
  std::printf(kMsgListSounds, CountUsed(a, 0, n), n - 1, CountUsed(a, n, n), n,
              2 * n - 1, n, 2 * n, 3 * n - 1, CountUsed(a, 2 * n, n));
}

void PrintSongRows(const AudioArchive& a) {
  size_t first = FirstSongChunk(a), music = 0;
  for (size_t c = first; c < a.chunks.size(); ++c) {
    SongSlot slot;
    DescribeSongChunk(a, c, slot);  // every song chunk has been checked
    if (!slot.placeholder) ++music;
  }
  std::printf(kMsgListSongs, SongSlotCount(a), first, a.chunks.size() - 1,
              music, SongSlotCount(a) - music);
  std::printf(kMsgListHeading);
  for (size_t c = first; c < a.chunks.size(); ++c) {
    SongSlot slot;
    DescribeSongChunk(a, c, slot);
    Song song;
    ReadArchiveSong(a, c, song);
    double seconds = static_cast<double>(SampleCount(song)) / a.rate;
    std::printf(kMsgListRow, c - first, c, a.chunks[c].size(),
                song.CommandCount(), seconds, PrintableTagName(slot.name).c_str(),
                slot.placeholder ? "yes" : "no",
                a.chunks[c].size() <= kMaxSongChunk ? "yes" : "no");
  }
}

// One song of a loaded archive through the one-song pipeline.
bool CrushArchiveSong(const RunPlan& plan, const LoadedArchive& loaded,
                      const SongSlot& slot, Song& song) {
  PrintLoadingArchiveSong(loaded.paths.data,
                          slot.chunk - FirstSongChunk(loaded.archive), slot);
  return Check(ReadArchiveSong(loaded.archive, slot.chunk, song),
               loaded.paths) &&
         RunSongPasses(plan, song, SongRead{});
}

const char* DictionaryNote(const ArchiveFiles& files,
                           const LoadedArchive& base) {
  return files.dictionary == base.files.dictionary ? kMsgDictionaryKept
                                                   : kMsgDictionaryBuilt;
}

// The line of a write of every song, with the data's new size.
void PrintArchiveWrite(const ArchivePaths& paths, const ArchiveFiles& files,
                       const LoadedArchive& base) {
  std::string data = PrintablePath(paths.data), head = PrintablePath(paths.head);
  size_t before = base.files.data.size();
  switch (paths.kind->id) {
    case ArchiveKindId::kPair:
      Progress(kMsgWritingArchive, data.c_str(), head.c_str(),
               files.data.size(), before);
      return;
    case ArchiveKindId::kPacked:
      Progress(kMsgWritingPackedArchive, data.c_str(), head.c_str(),
               PrintablePath(paths.dictionary).c_str(), files.data.size(),
               before, DictionaryNote(files, base));
      return;
  }
}

void PrintDryRun(const ArchivePaths& paths, const ArchiveFiles& files,
                 const LoadedArchive& base) {
  std::string data = PrintablePath(paths.data), head = PrintablePath(paths.head);
  switch (paths.kind->id) {
    case ArchiveKindId::kPair:
      std::printf(kMsgDryRunPair, data.c_str(), files.data.size(), head.c_str(),
                  files.head.size());
      return;
    case ArchiveKindId::kPacked:
      std::printf(kMsgDryRunPacked, data.c_str(), files.data.size(),
                  head.c_str(), files.head.size(),
                  PrintablePath(paths.dictionary).c_str(),
                  files.dictionary.size(), DictionaryNote(files, base));
      return;
  }
}

// Codes the chunks of `archive`, read from `base`, and replaces the files of
// `out`, which hold `old`, with them; a dry run says what it would write
// instead. `every`: the line of a write of every song goes first.
bool PutArchiveFiles(const RunPlan& plan, const ArchivePaths& out,
                     const AudioArchive& archive, const LoadedArchive& base,
                     const ArchiveFiles& old, bool every) {
  ArchiveFiles files;
  ArchiveProblem problem;
  if (!Succeeded(BuildArchiveFiles(archive, base, files, problem), problem))
    return false;
  if (every) PrintArchiveWrite(out, files, base);
  if (plan.options.dryRun) {
    PrintDryRun(out, files, base);
    return true;
  }
  return Succeeded(ReplaceArchiveFiles(out, old, files, problem) == 0,
                   problem);
}

// Writes one song of the archive `loaded` as a file of its own in
// `folder`; `written` gets the file's size and length.
bool WriteSongFile(const RunPlan& plan, const LoadedArchive& loaded,
                   const char* folder, const SongSlot& slot, Song& song,
                   SlotFacts& written) {
  const ArchivePaths& in = loaded.paths;
  size_t number = slot.chunk - FirstSongChunk(loaded.archive);
  SongRead read;
  NoteArchiveSong(read, number, slot, SongTrailer(loaded.archive, slot));
  SongFormat form = OutputForm(plan, read);
  song.rate = OutputRate(plan, read, song.rate);
  std::string path = std::string(folder) + "/" +
                     SongFileName(number, slot.name, form, song.rate);
  ArchiveProblem inArchive;
  if (!Succeeded(CheckNotInArchive(path, path, in, inArchive), inArchive) ||
      !GuardOutput(plan, path))
    return false;
  PrintWriting(path.c_str(), form);
  written.seconds = static_cast<double>(SampleCount(song)) / song.rate;
  return WritePlannedSong(plan, song, path.c_str(), form, &read,
                          &written.bytes);
}

// What a new archive replaces: the files there now, if any.
bool ReadReplaced(const ArchivePaths& paths, ArchiveFiles& files) {
  PairPaths replaced = ReplacedPaths(paths);
  files = ArchiveFiles{};
  PairReport report;
  bool read = RecoverPair(replaced, &report) != PairRecovery::kFailed &&
              ReadCurrentPair(replaced, files, report.failed);
  ReportPair(report);
  return read;
}

// Every song with music of `loaded` through the passes, put back in its
// chunk or, with a `folder`, written there as a file of its own.
bool CrushSongs(const RunPlan& plan, LoadedArchive& loaded, const char* folder,
                std::vector<SongChange>& changes) {
  const AudioArchive& a = loaded.archive;
  for (size_t c = FirstSongChunk(a); c < a.chunks.size(); ++c) {
    SongSlot slot;
    DescribeSongChunk(a, c, slot);
    if (slot.placeholder) continue;
    SongChange change{FactsOf(a, c), FactsOf(a, c)};
    Song song;
    bool done = CrushArchiveSong(plan, loaded, slot, song);
    if (done && folder != nullptr)
      done = WriteSongFile(plan, loaded, folder, slot, song, change.after);
    if (done && folder == nullptr)
      done = Check(PutArchiveSong(loaded.archive, c, song, ""), loaded.paths);
    if (!done) return false;
    if (folder == nullptr) change.after = FactsOf(a, c);
    changes.push_back(change);
  }
  return true;
}

// Writes the chunks of `loaded`, changed as `changes` tell, to `out`: in
// place when it is the archive loaded, else over the files it holds now.
int WriteEverySong(const RunPlan& plan, const ArchivePaths& out,
                   const LoadedArchive& loaded,
                   const std::vector<SongChange>& changes) {
  ArchiveFiles old = loaded.files;
  if (!IsSameFile(loaded.paths.data, out.data) && !ReadReplaced(out, old))
    return 1;
  if (!PutArchiveFiles(plan, out, loaded.archive, loaded, old, true)) return 1;
  PrintSummary(changes);
  return 0;
}

// Every song with music, into the archive `out` (in place when it is the
// input) or, without one, into `folder`.
int CrushEverySong(const RunPlan& plan, const ArchivePaths& in,
                   const ArchivePaths* out, const char* folder) {
  LoadedArchive loaded;
  if (!Loaded(in, SongPick{}, loaded)) return 1;
  std::vector<SongChange> changes;
  if (!CrushSongs(plan, loaded, out == nullptr ? folder : nullptr, changes))
    return 1;
  if (out != nullptr) return WriteEverySong(plan, *out, loaded, changes);
  PrintSummary(changes);
  return 0;
}

// A song file whose bytes look like no song is kept out of a game unless
// "/force" says otherwise; a capture and an archive's song are songs.
bool RefuseNoSong(const RunPlan& plan, const Song& song, const SongRead& read) {
  if (plan.options.force || read.imported || read.fromArchive) return false;
  std::string reason = NoSongReason(song.bytes.data(), song.size());
  if (reason.empty()) return false;
  std::printf(kMsgNoSongIntoArchive, PrintablePath(plan.options.inPath).c_str(),
              reason.c_str(), PrintablePath(plan.outArchive.data).c_str());
  return true;
}

// Another archive's placeholder holds no song to put in; picked in place,
// it stays as it is.
bool RefusePlaceholderFrom(const RunPlan& plan, const SongRead& read) {
  if (!read.fromArchive || !read.slot.placeholder ||
      IsSameFile(plan.inArchive.data, plan.outArchive.data))
    return false;
  std::printf(kMsgPlaceholderTakenOut, read.number, read.slot.chunk,
              PrintablePath(plan.options.inPath).c_str());
  return true;
}

// The input of a single insert through the passes.
bool LoadReplacement(const RunPlan& plan, Song& song, SongRead& read) {
  PrintLoading(plan);
  ByteSource input;
  return OpenPlannedInput(plan, input) && LoadInput(plan, input, song, read) &&
         !RefuseNoSong(plan, song, read) &&
         !RefusePlaceholderFrom(plan, read) && RunSongPasses(plan, song, read);
}

// The slot a song goes into: the one "/to" names, else the one "/song"
// names, which then also picks the song of an input archive.
const SongPick& SlotPick(const Options& options) {
  return options.slot.kind != SongPick::kNone ? options.slot : options.song;
}

// One song, from any input, in place of song or chunk "/song" names.
int ReplaceSong(const RunPlan& plan, const ArchivePaths& out) {
  const Options& options = plan.options;
  LoadedArchive target;
  if (!Loaded(out, SlotPick(options), target)) return 1;
  size_t chunk = 0;
  ArchiveProblem problem;
  if (!Succeeded(PickChunk(target, SlotPick(options), chunk, problem),
                 problem))
    return 1;
  SongChange change{FactsOf(target.archive, chunk), {}};
  Song song;
  SongRead read;
  if (!LoadReplacement(plan, song, read)) return 1;
  std::string name = NewTagName(read, options.inPath, change.before.name);
  if (!Check(PutArchiveSong(target.archive, chunk, song, name), out)) return 1;
  change.after = FactsOf(target.archive, chunk);
  Progress(kMsgWritingArchiveSong, PrintablePath(out.data).c_str(), chunk);
  if (!PutArchiveFiles(plan, out, target.archive, target, target.files, false))
    return 1;
  PrintSummary({change});
  PrintReplaced(change);
  return 0;
}

// Whether the archive `out` can take the songs of this run: a kind whose
// head the unmodified game reads from its executable is written only for a
// game that loads it from files; every song of an archive goes into one of
// its own kind; an archive holds its songs as chunks only, the form options
// choosing the form of a plain file; and its files may belong to no other
// archive, the input's included.
bool CheckArchiveOutput(const RunPlan& plan, const ArchivePaths& out) {
  if (out.kind->headInExecutable && !plan.options.external) {
    ReportArchiveProblem(HeadInExecutableRefusal(out));
    return false;
  }
  if (plan.kind == RunKind::kEverySong && plan.inArchive.kind != out.kind) {
    std::printf(kMsgArchiveKindsDiffer,
                PrintablePath(plan.inArchive.data).c_str(),
                PrintablePath(out.data).c_str());
    return false;
  }
  if (plan.output == FormatPlain || plan.output == FormatZrt) {
    std::printf(kMsgArchiveHoldsChunks, PrintablePath(out.data).c_str());
    return false;
  }
  ArchiveProblem problem;
  return Succeeded(CheckHeadIsOwn(out, problem), problem) &&
         Succeeded(CheckFilesApart(plan.archiveInput ? &plan.inArchive : nullptr,
                                   out, problem),
                   problem);
}

// A song file of a folder put back, and the slot its name gives.
struct FolderSong {
  std::string path;
  size_t number;
};

// The slot a song file's name gives, as "/song all" names them: its leading
// digits, then "-", "." or nothing more.
bool SlotOfName(const std::string& name, size_t slots, size_t& number) {
  size_t digits = 0;
  uint64_t value = 0;
  for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9';
       ++digits) {
    value = value * 10 + static_cast<uint64_t>(name[digits] - '0');
    if (value >= slots) return false;
  }
  if (digits == 0) return false;
  if (digits < name.size() && name[digits] != '-' && name[digits] != '.')
    return false;
  number = static_cast<size_t>(value);
  return true;
}

// The song files of `folder`, in slot order; hidden files are passed over.
// Fails, listing them, when any other names no slot of `target` or one that
// an earlier file names.
bool ListFolderSongs(const std::string& folder, const LoadedArchive& target,
                     std::vector<FolderSong>& songs) {
  size_t slots = SongSlotCount(target.archive);
  std::vector<std::string> names = FolderNames(folder);
  std::sort(names.begin(), names.end());
  std::vector<bool> taken(slots, false);
  std::string unknown;
  for (const std::string& name : names) {
    size_t number = 0;
    if (name.empty() || name[0] == '.') continue;
    if (SlotOfName(name, slots, number) && !taken[number]) {
      taken[number] = true;
      songs.push_back({folder + "/" + name, number});
    } else {
      unknown += (unknown.empty() ? "" : ", ") + PrintablePath(name);
    }
  }
  std::sort(songs.begin(), songs.end(),
            [](const FolderSong& a, const FolderSong& b) {
              return a.number < b.number;
            });
  if (!unknown.empty())
    std::printf(kMsgFolderFilesUnknown, PrintablePath(folder).c_str(),
                PrintablePath(target.paths.data).c_str(), unknown.c_str(),
                slots - 1);
  else if (songs.empty())
    std::printf(kMsgFolderHasNoSongs, PrintablePath(folder).c_str());
  return unknown.empty() && !songs.empty();
}

// Each song file through the passes, into its slot of `target`.
bool PutFolderSongs(const RunPlan& plan, LoadedArchive& target,
                    const std::vector<FolderSong>& songs,
                    std::vector<SongChange>& changes) {
  AudioArchive& a = target.archive;
  for (const FolderSong& file : songs) {
    size_t chunk = FirstSongChunk(a) + file.number;
    SongChange change{FactsOf(a, chunk), {}};
    const char* path = file.path.c_str();
    Progress(kMsgLoading, PrintablePath(path).c_str());
    Song song;
    SongRead read;
    if (!LoadSongFile(plan, path, song, read) ||
        !RunSongPasses(plan, song, read))
      return false;
    std::string name = NewTagName(read, path, change.before.name);
    if (!Check(PutArchiveSong(a, chunk, song, name), target.paths))
      return false;
    change.after = FactsOf(a, chunk);
    changes.push_back(change);
  }
  return true;
}

// "3 4 5": the channels of `keyed`, counted from 1 as the first.
std::string ChannelList(uint16_t keyed) {
  std::string list;
  for (int c = 0; c < kChannelCount; ++c)
    if ((keyed >> c) & 1) list += (list.empty() ? "" : " ") + std::to_string(c + 1);
  return list.empty() ? "none" : list;
}

// "/list" of a song file: its form, length and voices.
int ListSong(const RunPlan& plan) {
  const char* path = plan.options.inPath;
  Song song;
  SongRead read;
  if (!LoadSongFile(plan, path, song, read)) return 1;
  // Only a ZRT file and a capture's import know their rate.
  bool timed = read.found == FormatZrt || read.imported;
  uint16_t rate = read.imported ? plan.read.importRate
                  : timed       ? song.rate
                                : NamedRate(path);
  uint64_t ticks = SampleCount(song);
  std::printf(kMsgListSong, PrintablePath(path).c_str(),
              read.imported ? kMsgImportedForm : FormatName(read.found),
              song.CommandCount(), ticks, static_cast<double>(ticks) / rate,
              rate, timed ? "" : kMsgRateFromName);
  SongVoices voices = VoicesOf(song);
  std::printf(kMsgListVoices, ChannelList(voices.keyed).c_str(),
              voices.rhythm ? "on" : "off");
  return 0;
}

}  // namespace

int ListArchive(const RunPlan& plan) {
  if (!plan.archiveInput) return ListSong(plan);
  LoadedArchive loaded;
  if (!Loaded(plan.inArchive, SongPick{}, loaded)) return 1;
  PrintSections(loaded);
  PrintSongRows(loaded.archive);
  return 0;
}

int RunEverySong(const RunPlan& plan) {
  const Options& options = plan.options;
  const ArchivePaths* out = plan.archiveOutput ? &plan.outArchive : nullptr;
  if (!plan.archiveInput && IsFolder(options.inPath))
    return Refuse(kMsgFolderNeedsArchive, PrintablePath(options.inPath).c_str(),
                  PrintablePath(options.outPath).c_str());
  if (!plan.archiveInput)
    return Refuse(kMsgSongAllNeedsArchive,
                  PrintablePath(options.inPath).c_str());
  if (out != nullptr && !CheckArchiveOutput(plan, *out)) return 1;
  if (out == nullptr && !Exists(options.outPath))
    return Refuse(kMsgSongAllFolderMissing,
                  PrintablePath(options.outPath).c_str(),
                  PrintablePath(options.outPath).c_str());
  if (out == nullptr && !IsFolder(options.outPath))
    return Refuse(kMsgSongAllNeedsOutput,
                  PrintablePath(options.outPath).c_str());
  if (!Locked(plan)) return 1;
  return CrushEverySong(plan, plan.inArchive, out, options.outPath);
}

int RunFolderIntoArchive(const RunPlan& plan) {
  const ArchivePaths& out = plan.outArchive;
  if (!CheckArchiveOutput(plan, out) || !Locked(plan)) return 1;
  LoadedArchive target;
  if (!Loaded(out, SongPick{}, target)) return 1;
  std::vector<FolderSong> songs;
  std::vector<SongChange> changes;
  if (!ListFolderSongs(plan.options.inPath, target, songs) ||
      !PutFolderSongs(plan, target, songs, changes))
    return 1;
  return WriteEverySong(plan, out, target, changes);
}

int RunSongIntoArchive(const RunPlan& plan) {
  const ArchivePaths& out = plan.outArchive;
  if (!CheckArchiveOutput(plan, out)) return 1;
  if (SlotPick(plan.options).kind == SongPick::kNone)
    return Refuse(kMsgArchiveNeedsSong, PrintablePath(out.data).c_str());
  if (!Locked(plan)) return 1;
  return ReplaceSong(plan, out);
}

int RefusePickWithoutArchive(const RunPlan& plan) {
  return Refuse(kMsgSongNeedsArchive,
                PrintablePath(plan.options.inPath).c_str(),
                PrintablePath(plan.options.outPath).c_str());
}

bool CheckNoStoppedWrite(const RunPlan& plan) {
  // A journal is a stopped write's only once no other run holds the lock.
  if (!plan.options.dryRun) return true;
  if (!Locked(plan)) return false;
  for (const ArchivePaths* paths :
       {plan.archiveInput ? &plan.inArchive : nullptr,
        plan.archiveOutput ? &plan.outArchive : nullptr}) {
    if (paths == nullptr) continue;
    std::string journal = JournalPath(ReplacedPaths(*paths));
    if (!Exists(journal)) continue;
    std::printf(kMsgDryRunJournal, PrintablePath(paths->data).c_str(),
                PrintablePath(journal).c_str());
    return false;
  }
  return true;
}

bool CheckOutputOutsideArchive(const RunPlan& plan) {
  const char* out = plan.options.outPath;
  ArchiveProblem problem;
  return out == nullptr || !plan.archiveInput ||
         Succeeded(CheckNotInArchive(out, out, plan.inArchive, problem),
                   problem);
}
