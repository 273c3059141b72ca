#include "cli/archive_run.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/messages.h"
#include "cli/pipeline.h"
#include "cli/report.h"
#include "archives/archive_file.h"
#include "files/song_file.h"
#include "io/file_system.h"
#include "io/printable_path.h"
#include "io/whole_file.h"

namespace {

constexpr size_t kMaxTagNameLength = kTagNameSize - 1;  // and its NUL

// A tag names a song as the games' own source did its file: "GETTHEM" for
// getthem.imf, in capitals and at most 15 characters.
std::string TagNameFromPath(const char* path) {
  std::string name = path;
  name.erase(0, NameStart(name));
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  if (name.size() > kMaxTagNameLength) name.resize(kMaxTagNameLength);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return name;
}

// "03-GETTHEM.wlf": the song's number and its tag's name, with only the
// characters any file system takes, named for the rate it plays at.
std::string SongFileName(size_t number, const std::string& name,
                         SongFormat form, uint16_t rate) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02zu", number);
  std::string file = prefix;
  if (!name.empty()) file += "-";
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c >= '0' && c <= '9') || c == '_' || c == '-';
    file += plain ? c : '_';
  }
  if (form == FormatZrt) return file + ".zrt";
  return file + (rate == kArchiveRate ? ".wlf" : ".imf");
}

// Prints the message `format` and returns the exit status of a refusal.
__attribute__((format(printf, 1, 2))) int Refuse(const char* format, ...) {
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

// A tag's name as the listing shows it: its bytes come from the archive, so
// any that is not printable ASCII shows as '?'.
std::string PrintableName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (c < ' ' || c > '~') c = '?';
  return shown;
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
                song.CommandCount(), seconds, PrintableName(slot.name).c_str(),
                slot.placeholder ? "yes" : "no",
                a.chunks[c].size() <= kMaxSongChunk ? "yes" : "no");
  }
}

// One song of a loaded archive through the one-song pipeline.
bool CrushArchiveSong(const RunPlan& plan, const LoadedArchive& loaded,
                      const SongSlot& slot, Song& song) {
  size_t number = slot.chunk - FirstSongChunk(loaded.archive);
  std::printf(kMsgLoadingArchiveSong, PrintablePath(loaded.paths.data).c_str(),
              number, slot.chunk,
              slot.name.empty() ? "no name" : PrintableName(slot.name).c_str());
  return Check(ReadArchiveSong(loaded.archive, slot.chunk, song),
               loaded.paths) &&
         RunSongPasses(plan, song, false);
}

void PrintArchiveWrite(const ArchivePaths& paths, const AudioArchive& archive,
                       size_t before) {
  std::printf(kMsgWritingArchive, PrintablePath(paths.data).c_str(),
              PrintablePath(paths.head).c_str(),
              static_cast<size_t>(ArchiveDataSize(archive)), before);
}

// Writes one song of the archive `in` as a file of its own in `folder`.
bool WriteSongFile(const RunPlan& plan, const ArchivePaths& in,
                   const char* folder, const SongSlot& slot, size_t number,
                   Song& song) {
  SongRead read;
  read.fromArchive = true;
  read.found = FormatChunk;
  SongFormat form = OutputForm(plan, read);
  song.rate = OutputRate(plan, read, song.rate);
  std::string path = std::string(folder) + "/" +
                     SongFileName(number, slot.name, form, song.rate);
  ArchiveProblem inArchive;
  if (!Succeeded(CheckNotInArchive(path, path, in, inArchive), inArchive))
    return false;
  PrintWriting(path.c_str(), form);
  SongProblem problem;
  return Succeeded(WriteSong(song, path.c_str(), form, &problem) == 0,
                   problem);
}

// What a new pair replaces: the files there now, if any.
bool ReadReplacedPair(const ArchivePaths& paths, ArchiveFiles& files) {
  PairPaths pair{paths.data, paths.head};
  return RecoverPair(pair) != PairRecovery::kFailed &&
         ReadCurrentPair(pair, files.head, files.data);
}

// Every song with music, into the archive `out` (in place when it is the
// input) or, without one, into `folder`.
int CrushEverySong(const RunPlan& plan, const ArchivePaths& in,
                   const ArchivePaths* out, const char* folder) {
  LoadedArchive loaded;
  ArchiveProblem problem;
  if (!Succeeded(LoadArchive(in, SongPick{}, loaded, problem) == 0, problem))
    return 1;
  size_t before = loaded.files.data.size();
  const AudioArchive& a = loaded.archive;
  for (size_t c = FirstSongChunk(a); c < a.chunks.size(); ++c) {
    SongSlot slot;
    DescribeSongChunk(a, c, slot);
    if (slot.placeholder) continue;
    Song song;
    bool done = CrushArchiveSong(plan, loaded, slot, song);
    if (done && out == nullptr)
      done = WriteSongFile(plan, in, folder, slot, c - FirstSongChunk(a), song);
    if (done && out != nullptr)
      done = Check(PutArchiveSong(loaded.archive, c, song, ""), in);
    if (!done) return 1;
  }
  if (out == nullptr) return 0;
  // In place, the files replaced are the ones loaded, no longer needed.
  ArchiveFiles old = std::move(loaded.files);
  if (!IsSameFile(in.data, out->data) && !ReadReplacedPair(*out, old))
    return 1;
  PrintArchiveWrite(*out, loaded.archive, before);
  return Succeeded(WriteArchive(loaded.archive, *out, old, problem) == 0,
                   problem)
             ? 0
             : 1;
}

// One song, from any input, in place of song or chunk "/song" names.
int ReplaceSong(const RunPlan& plan, const ArchivePaths& out) {
  const Options& options = plan.options;
  LoadedArchive target;
  ArchiveProblem problem;
  if (!Succeeded(LoadArchive(out, options.song, target, problem) == 0,
                 problem))
    return 1;
  size_t chunk = 0;
  if (!Check(ResolvePick(target.archive, options.song, chunk), out)) return 1;
  std::printf(kMsgLoading, PrintablePath(options.inPath).c_str());
  ByteSource input;
  if (!OpenPlannedInput(plan, input)) return 1;
  Song song;
  SongRead read;
  if (!LoadInput(plan, input, song, read) ||
      !RunSongPasses(plan, song, read.imported))
    return 1;
  std::string name =
      read.fromArchive ? read.tagName : TagNameFromPath(options.inPath);
  if (!Check(PutArchiveSong(target.archive, chunk, song, name), out)) return 1;
  std::printf(kMsgWritingArchiveSong, PrintablePath(out.data).c_str(), chunk);
  return Succeeded(
             WriteArchive(target.archive, out, target.files, problem) == 0,
             problem)
             ? 0
             : 1;
}

// Whether the archive `out` can take the songs of this run: its kind is
// one this tool writes; an archive holds its songs as chunks only, the form
// options choosing the form of a plain file; and its files may belong to no
// other archive, the input's included.
bool CheckArchiveOutput(const RunPlan& plan, const ArchivePaths& out) {
  if (out.kind->pack == nullptr) {
    ReportArchiveProblem(UnwrittenKindRefusal(out));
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

}  // namespace

int ListArchive(const RunPlan& plan) {
  if (!plan.archiveInput)
    return Refuse(kMsgListNeedsArchive,
                  PrintablePath(plan.options.inPath).c_str());
  LoadedArchive loaded;
  ArchiveProblem problem;
  if (!Succeeded(LoadArchive(plan.inArchive, SongPick{}, loaded, problem) == 0,
                 problem))
    return 1;
  PrintSections(loaded);
  PrintSongRows(loaded.archive);
  return 0;
}

int RunEverySong(const RunPlan& plan) {
  const Options& options = plan.options;
  const ArchivePaths* out = plan.archiveOutput ? &plan.outArchive : nullptr;
  if (!plan.archiveInput)
    return Refuse(kMsgSongAllNeedsArchive,
                  PrintablePath(options.inPath).c_str());
  if (out != nullptr && !CheckArchiveOutput(plan, *out)) return 1;
  if (out == nullptr && !IsFolder(options.outPath))
    return Refuse(kMsgSongAllNeedsOutput,
                  PrintablePath(options.outPath).c_str());
  return CrushEverySong(plan, plan.inArchive, out, options.outPath);
}

int RunSongIntoArchive(const RunPlan& plan) {
  const ArchivePaths& out = plan.outArchive;
  if (!CheckArchiveOutput(plan, out)) return 1;
  if (plan.options.song.kind == SongPick::kNone)
    return Refuse(kMsgArchiveNeedsSong, PrintablePath(out.data).c_str());
  return ReplaceSong(plan, out);
}

int RefusePickWithoutArchive(const RunPlan& plan) {
  return Refuse(kMsgSongNeedsArchive,
                PrintablePath(plan.options.inPath).c_str(),
                PrintablePath(plan.options.outPath).c_str());
}

bool CheckOutputOutsideArchive(const RunPlan& plan) {
  const char* out = plan.options.outPath;
  ArchiveProblem problem;
  return out == nullptr || !plan.archiveInput ||
         Succeeded(CheckNotInArchive(out, out, plan.inArchive, problem),
                   problem);
}
