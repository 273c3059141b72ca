#include "cli/run_plan.h"

#include <cstring>
#include <iterator>

#include "cli/edits.h"
#include "archives/archive_file.h"
#include "io/file_system.h"

namespace {

// The edits, in the order they run whatever the order of the options, each
// with the option that selects it.
struct EditStep {
  bool Options::*selected;
  Edit edit;
};

const EditStep kEditSteps[] = {
    {&Options::fixDro, RunFixDro},
    {&Options::truncate, RunTruncate},
    {&Options::convert, RunConvert},
};

// .wlf songs play at 700 Hz, as the games that use the name do, and .imf
// songs at 560 Hz.
constexpr char kWlfSuffix[] = ".wlf";
constexpr char kImfSuffix[] = ".imf";

bool HasSuffix(const char* path, const char* suffix) {
  if (path == nullptr) return false;  // a listing writes nothing
  size_t length = std::strlen(path);
  size_t size = std::strlen(suffix);
  return length >= size && EqualsIgnoringCase(path + length - size, suffix);
}

bool IsWlfPath(const char* path) { return HasSuffix(path, kWlfSuffix); }

// Whether `path` names an archive's data file, and its files when it does;
// a listing has no output path. The folder of `near`, when found, is not
// listed again.
bool FindArchivePath(const char* path, ArchivePaths& paths,
                     const ArchivePaths* near) {
  return path != nullptr && FindArchive(path, paths, near);
}

// The rate a capture is timed at: "/rate" when given, else the rate of the
// archive or the ZRT file to be written, else the usual rate of the output's
// name.
uint16_t ImportRate(const Options& options, const RunPlan& plan) {
  if (options.importRate != 0) return options.importRate;
  if (plan.archiveOutput) return plan.outArchive.kind->rate;
  if (options.format == FormatZrt) return options.zrtRate;
  return NamedRate(options.outPath);
}

// A song run streams when it has no edit, reads no capture, writes plain
// data and writes at all.
bool StreamsAsPlanned(const RunPlan& plan) {
  return plan.edits.empty() && !plan.importRateGiven &&
         !plan.options.dryRun && plan.options.bankPath == nullptr &&
         (plan.output == FormatAuto || plan.output == FormatPlain);
}

RunKind KindOf(const RunPlan& plan) {
  const SongPick& pick = plan.options.song;
  if (plan.options.list) return RunKind::kListing;
  if (pick.kind == SongPick::kAll && !plan.archiveInput &&
      plan.archiveOutput && IsFolder(plan.options.inPath))
    return RunKind::kFolderIntoArchive;
  if (pick.kind == SongPick::kAll) return RunKind::kEverySong;
  if (plan.archiveOutput) return RunKind::kSongIntoArchive;
  if (plan.archiveInput) return RunKind::kArchiveSong;
  if (pick.kind != SongPick::kNone) return RunKind::kPickWithoutArchive;
  return StreamsAsPlanned(plan) ? RunKind::kStreamedSong : RunKind::kSong;
}

}  // namespace

uint16_t NamedRate(const char* path) {
  return IsWlfPath(path) ? kWlfImportRate : kDefaultImportRate;
}

RunPlan PlanRun(const Options& options) {
  RunPlan plan;
  plan.options = options;
  for (const EditStep& step : kEditSteps)
    if (options.*step.selected) plan.edits.push_back(step.edit);
  plan.removals = ~options.kept;
  plan.output = options.format;
  // Finding an archive lists its folder, once for both sides when they
  // share it; the archives are handed down in the plan, and nothing after
  // lists the folder again.
  plan.archiveInput = FindArchivePath(options.inPath, plan.inArchive, nullptr);
  plan.archiveOutput = FindArchivePath(
      options.outPath, plan.outArchive,
      plan.archiveInput ? &plan.inArchive : nullptr);
  plan.read.importRate = ImportRate(options, plan);
  plan.read.pick = options.song;
  plan.read.firstVoice = !plan.removals[kRemoveFirstVoice];
  plan.importRateGiven = options.importRate != 0;
  plan.kind = KindOf(plan);
  return plan;
}

bool MayStream(const RunPlan& plan) {
  return plan.kind == RunKind::kStreamedSong && StreamsAsPlanned(plan);
}

uint16_t RateOfName(const char* path) {
  if (HasSuffix(path, kWlfSuffix)) return kWlfImportRate;
  return HasSuffix(path, kImfSuffix) ? kDefaultImportRate : 0;
}

Retiming RetimingOf(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate) {
  const Options& options = plan.options;
  if (!plan.archiveInput && !plan.archiveOutput) return {};
  if (options.convert || options.keepRate || read.imported) return {};
  uint16_t from = read.fromArchive || read.found == FormatZrt
                      ? readRate
                      : RateOfName(options.inPath);
  uint16_t to = 0;
  if (plan.archiveOutput)
    to = plan.outArchive.kind->rate;
  else if (plan.output != FormatZrt)
    to = RateOfName(options.outPath);
  if (from == 0 || to == 0) return {};
  return Retiming{from, to};
}

SongFormat OutputForm(const RunPlan& plan, const SongRead& read) {
  return plan.output == FormatAuto ? read.found : plan.output;
}

uint16_t OutputRate(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate) {
  if (read.found != FormatZrt && !read.imported && !read.fromArchive)
    return plan.options.zrtRate;
  // The command line has checked that the rate fits 16 bits.
  return plan.options.convert ? static_cast<uint16_t>(plan.options.toRate)
                              : readRate;
}
