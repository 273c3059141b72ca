#include "cli/pipeline.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cli/archive_run.h"
#include "cli/import_report.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/streamed_run.h"
#include "files/song_file.h"
#include "io/file_failure.h"
#include "io/file_system.h"
#include "io/printable_path.h"
#include "io/process_setup.h"
#include "io/whole_file.h"
#include "midi/op2_bank.h"
#include "passes/convert_rate.h"
#include "passes/remove_in_one_walk.h"
#include "song/no_song.h"

namespace {

// The title, underlined to its length.
void PrintBanner() {
  size_t titleLength = std::strchr(kMsgBanner, '\n') - kMsgBanner;
  Progress(kMsgBanner, std::string(titleLength, '=').c_str());
}

// One line for each step that ran, in the order they ran.
void PrintRemoved(const RemovalSet& steps, const RemovedBytes& removed) {
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    if (!steps[i]) continue;
    Progress(kMsgRemoved, kRemovalSteps[i].name, removed[i],
                removed[i] / kCommandSize);
  }
}

}  // namespace

void PrintWriting(const char* path, SongFormat output) {
  Progress(kMsgWriting, PrintablePath(path).c_str(), FormatName(output));
}

void PrintLoadingArchiveSong(const std::string& path, size_t number,
                             const SongSlot& slot) {
  Progress(kMsgLoadingArchiveSong, PrintablePath(path).c_str(), number,
           slot.chunk,
           slot.name.empty() ? "no name" : PrintableTagName(slot.name).c_str());
}

std::string NoSongReason(const uint8_t* data, size_t size) {
  NoSongVerdict verdict = JudgeSong(data, size);
  char reason[128] = "";
  if (verdict.sign == NoSongSign::kText)
    std::snprintf(reason, sizeof reason, kMsgNoSongText);
  if (verdict.sign == NoSongSign::kAbsentRegisters)
    std::snprintf(reason, sizeof reason, kMsgNoSongRegisters, verdict.absent,
                  verdict.commands);
  return reason;
}

void NoteNoSong(const char* path, const uint8_t* data, size_t size) {
  std::string reason = NoSongReason(data, size);
  if (reason.empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr, kMsgNoteNoSong, PrintablePath(path).c_str(),
               reason.c_str());
}

bool GuardOutput(const RunPlan& plan, const std::string& path) {
  if (IsFolder(path)) {
    std::printf(kMsgOutputIsFolder, PrintablePath(path).c_str());
    return false;
  }
  if (plan.options.force) return true;
  ArchivePaths archive;
  if (const char* part = FindArchiveOfPart(path.c_str(), archive)) {
    std::printf(kMsgOutputIsArchivePart, PrintablePath(path).c_str(), part,
                archive.kind->name, PrintablePath(archive.data).c_str(),
                PrintablePath(archive.data).c_str());
    return false;
  }
  std::vector<uint8_t> start;
  if (ReadFileUpTo(path.c_str(), kGuardTestBytes, start) != WholeFile::kRead)
    return true;  // nothing there, or nothing a song could be read from
  const char* held = GuardedContent(start.data(), start.size());
  if (held == nullptr) return true;
  std::printf(kMsgOutputHoldsNoSong, PrintablePath(path).c_str(), held,
              ProgramName().c_str(), PrintablePath(path).c_str());
  return false;
}

namespace {

// The song read, walked and written a block at a time; the same messages as
// a song loaded whole.
int RunStreamed(const RunPlan& plan, StreamedRun& run) {
  NoteNoSong(plan.options.inPath, run.blocks.block->bytes, run.blocks.filled);
  if (!StreamSong(run, plan.options.inPath)) return 1;
  PrintRemoved(plan.removals, run.removed);
  if (DroppedFirstChannelNote(run.removal)) NoteDroppedFirstChannel();
  PrintWriting(plan.options.outPath, FormatPlain);
  return FinishStreamedRun(run, plan.options.outPath) == 0 ? 0 : 1;
}

}  // namespace

namespace {

// Reads the instrument bank "/bank" names; false after its one "ERROR: "
// line.
bool LoadBank(const char* path, InstrumentBank& bank) {
  std::vector<uint8_t> bytes;
  FileFailure failure;
  switch (ReadWholeFile(path, bytes, &failure)) {
    case WholeFile::kRead:
      break;
    case WholeFile::kMissing:
    case WholeFile::kUnreadable:
    case WholeFile::kTooLarge:  // read without a limit: never
      ReportFileError(FileError{FileAction::kOpen, path, failure});
      return false;
  }
  if (ReadInstrumentBank(bytes.data(), bytes.size(), bank)) return true;
  ReportFormError(FormStatus{FormError::kBankInvalid, bytes.size()}, path, "");
  return false;
}

// An option only some inputs take, refused for the others.
bool OnlyFor(bool given, bool taken, const char* message, const char* path) {
  if (!given || taken) return true;
  std::printf(message, PrintablePath(path).c_str());
  return false;
}

// What a loaded song still needs: the line that names an archive's song,
// the checks of "/rate" and "/bank", the import's report.
bool FinishLoading(const RunPlan& plan, const char* path,
                   const char* bankPath, const SongRead& read) {
  if (read.fromArchive) PrintLoadingArchiveSong(path, read.number, read.slot);
  bool midi = read.imported && read.capture.form == CaptureForm::kMidi;
  if (!OnlyFor(plan.importRateGiven, read.imported, kMsgRateOnlyForCaptures,
               path) ||
      !OnlyFor(bankPath != nullptr, midi, kMsgBankOnlyForMidi, path))
    return false;
  if (read.imported)
    ReportImport(read, plan.read.importRate, plan.removals[kRemoveFirstVoice],
                 bankPath);
  return true;
}

}  // namespace

bool OpenPlannedInput(const RunPlan& plan, ByteSource& input) {
  FileError error;
  if (plan.archiveInput || OpenInput(input, plan.options.inPath, &error))
    return true;
  ReportFileError(error);
  return false;
}

namespace {

// Loads the song at `path` as the plan asks, with the bank "/bank" names:
// from `input` when given (the input archive's song for the plan's input),
// else from the file at `path`.
bool LoadAsked(const RunPlan& plan, const char* path, ByteSource* input,
               Song& song, SongRead& read) {
  const char* bankPath = plan.options.bankPath;
  InstrumentBank bank;
  SongAsk ask = plan.read;
  ask.bank = bankPath != nullptr ? &bank : nullptr;
  if (bankPath != nullptr && !LoadBank(bankPath, bank)) return false;
  SongProblem problem;
  int status = input == nullptr ? LoadSong(song, read, path, ask, &problem)
               : plan.archiveInput
                   ? LoadFromArchive(song, read, plan.inArchive, ask, problem)
                   : LoadSong(song, read, *input, path, ask, problem);
  return Succeeded(status == 0, problem) &&
         FinishLoading(plan, path, bankPath, read);
}

}  // namespace

bool LoadInput(const RunPlan& plan, ByteSource& input, Song& song,
               SongRead& read) {
  bool loaded = LoadAsked(plan, plan.options.inPath, &input, song, read);
  CloseSource(input);
  return loaded;
}

bool LoadSongFile(const RunPlan& plan, const char* path, Song& song,
                  SongRead& read) {
  return LoadAsked(plan, path, nullptr, song, read);
}

namespace {

// What follows a song taken out of an archive as a chunk: its tag, fitted
// to the song; nothing for any other.
std::vector<uint8_t> TrailerFor(const Song& song, SongFormat form,
                                const SongRead* read) {
  if (read == nullptr || !read->fromArchive || form != FormatChunk) return {};
  std::vector<uint8_t> trailer = read->trailer;
  FitTrailer(trailer, read->slot, song.size(), "");
  return trailer;
}

}  // namespace

bool WritePlannedSong(const RunPlan& plan, const Song& song, const char* path,
                      SongFormat form, const SongRead* read, size_t* written) {
  std::vector<uint8_t> trailer = TrailerFor(song, form, read);
  SongProblem problem;
  size_t size = 0;
  if ((plan.options.dryRun || written != nullptr) &&
      !Succeeded(MeasureSong(song, path, form, size, problem) == 0, problem))
    return false;
  size += trailer.size();
  if (written != nullptr) *written = size;
  if (!plan.options.dryRun)
    return Succeeded(WriteSong(song, path, form, trailer, &problem) == 0,
                     problem);
  std::printf(kMsgDryRunSong, PrintablePath(path).c_str(), size);
  return true;
}

namespace {

// A song carried between rates that differ is retimed where "/convert"
// would be, after the cut and before the removal passes.
void RetimeBetweenRates(const RunPlan& plan, const SongRead& read,
                        Song& song) {
  Retiming retiming = RetimingOf(plan, read, song.rate);
  if (retiming.from == retiming.to) return;
  Progress(kMsgRetiming, retiming.from,
           PrintablePath(plan.options.inPath).c_str(), retiming.to,
           PrintablePath(plan.options.outPath).c_str());
  ConvertRate(song, retiming.from, retiming.to);
  song.rate = retiming.to;
}

}  // namespace

bool RunSongPasses(const RunPlan& plan, Song& song, const SongRead& read) {
  for (Edit edit : plan.edits)
    if (!edit(plan.options, song)) return false;
  RetimeBetweenRates(plan, read, song);
  bool imported = read.imported;
  bool droppedNote = false;
  PrintRemoved(plan.removals, RemoveInOneWalk(song, plan.removals,
                                              kRemovalTileCommands,
                                              &droppedNote));
  // A capture's import has said so already.
  if (droppedNote && !imported) NoteDroppedFirstChannel();
  return true;
}

int RunCommandLine(int argc, char** argv) {
  if (!PrepareProcess(argc, argv)) return 1;
  if (argc > 0) SetProgramName(argv[0]);
  ShowProgress(!AsksQuiet(argc, argv));
  PrintBanner();
  try {
    Options options;
    int status = ParseOptions(argc, argv, options);
    if (status != kGoOn) return status;
    return RunPipeline(options);
  } catch (const std::bad_alloc&) {
    std::printf(kMsgOutOfMemory);
    return 1;
  }
}

int RunPipeline(const Options& options) { return RunPlanned(PlanRun(options)); }

void PrintLoading(const RunPlan& plan) {
  if (!plan.archiveInput)
    Progress(kMsgLoading, PrintablePath(plan.options.inPath).c_str());
}

namespace {

// A placeholder holds no song to take out.
bool RefusePlaceholder(const RunPlan& plan, const SongRead& read) {
  if (!read.fromArchive || !read.slot.placeholder) return false;
  std::printf(kMsgPlaceholderTakenOut, read.number, read.slot.chunk,
              PrintablePath(plan.options.inPath).c_str());
  return true;
}

// The rest of a run of one song loaded whole: its passes, then the write.
int RunLoadedSong(const RunPlan& plan, ByteSource& input) {
  Song song;
  SongRead read;
  if (!LoadInput(plan, input, song, read) || RefusePlaceholder(plan, read))
    return 1;
  if (!read.imported && !read.fromArchive)
    NoteNoSong(plan.options.inPath, song.bytes.data(), song.size());
  if (!RunSongPasses(plan, song, read)) return 1;
  SongFormat output = OutputForm(plan, read);
  song.rate = OutputRate(plan, read, song.rate);
  PrintWriting(plan.options.outPath, output);
  return WritePlannedSong(plan, song, plan.options.outPath, output, &read)
             ? 0
             : 1;
}

// A song file, streamed when the plan and the files allow.
int RunSongFile(const RunPlan& plan) {
  if (!GuardOutput(plan, plan.options.outPath)) return 1;
  PrintLoading(plan);
  // Opened once: a pipe or a FIFO gives its bytes to one reader only.
  ByteSource input;
  if (!OpenPlannedInput(plan, input)) return 1;
  StreamedRun streamed;
  if (StartStreamedRun(plan, input, streamed))
    return RunStreamed(plan, streamed);
  return RunLoadedSong(plan, input);
}

// A song of the input archive, whose files are read whole.
int RunArchiveSong(const RunPlan& plan) {
  PrintLoading(plan);
  if (!CheckOutputOutsideArchive(plan) ||
      !GuardOutput(plan, plan.options.outPath))
    return 1;
  ByteSource unopened;
  return RunLoadedSong(plan, unopened);
}

}  // namespace

int RunPlanned(const RunPlan& plan) {
  if (!CheckNoStoppedWrite(plan)) return 1;
  if (plan.options.slot.kind != SongPick::kNone &&
      plan.kind != RunKind::kSongIntoArchive) {
    std::printf(kMsgSlotNeedsArchive,
                PrintablePath(plan.options.outPath).c_str());
    return 1;
  }
  switch (plan.kind) {
    case RunKind::kSong:
    case RunKind::kStreamedSong:
      return RunSongFile(plan);
    case RunKind::kArchiveSong:
      return RunArchiveSong(plan);
    case RunKind::kListing:
      return ListArchive(plan);
    case RunKind::kEverySong:
      return RunEverySong(plan);
    case RunKind::kFolderIntoArchive:
      return RunFolderIntoArchive(plan);
    case RunKind::kSongIntoArchive:
      return RunSongIntoArchive(plan);
    case RunKind::kPickWithoutArchive:
      return RefusePickWithoutArchive(plan);
  }
  return 1;  // no other kind
}
