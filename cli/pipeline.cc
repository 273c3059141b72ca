/*
 * Takes a run from the command line to its exit status. Options become a plan, and the plan goes
 * one of three ways: to the archive code, through a block-at-a-time walk, or through a song loaded
 * whole, edited, stripped and written. Both single-song ways print through the same helpers, so
 * their messages agree. A step that fails ends the run before the output is written.
 */
#include "cli/pipeline.h"

#include <cstdio>
#include <new>

#include "cli/archive_run.h"
#include "cli/import_report.h"
#include "cli/streamed_run.h"
#include "forms/song_file.h"
#include "io/printable_path.h"
#include "io/process_setup.h"
#include "passes/remove_in_one_walk.h"

namespace {

// QB_VERSION comes from the build, which gives the same to the package.
constexpr char kTitle[] = "Brannoxel's Quillbarrow v" QB_VERSION;

// The title, underlined to its length.
void PrintBanner() {
  std::printf("%s\n", kTitle);
  // Counting from 1 leaves out the terminating null that sizeof includes.
  for (size_t i = 1; i < sizeof kTitle; ++i) std::putchar('=');
  std::printf("\n\n");
}

// One line for each step that ran, in the order they ran.
void PrintRemoved(const RemovalSet& steps, const RemovedBytes& removed) {
  for (size_t i = 0; i < kRemovalStepCount; ++i) {
    // A step turned off by a "/keep..." option gets no line, not even one with zero bytes.
    if (!steps[i]) continue;
    std::printf("%s removed %zu bytes (%zu commands).\n", kRemovalSteps[i].name,
                removed[i], removed[i] / kCommandSize);
  }
}

}  // namespace

void PrintWriting(const char* path, SongFormat output) {
  std::printf("Writing IMF song to %s (as %s)\n", PrintablePath(path).c_str(),
              FormatName(output));
}

namespace {

// The song read, walked and written a block at a time; the same messages as
// a song loaded whole.
int RunStreamed(const RunPlan& plan, StreamedRun& run) {
  if (!StreamSong(run, plan.options.inPath)) return 1;
  PrintRemoved(plan.removals, run.removed);
  // Asked after the walk, which is what finds out whether a note was dropped.
  if (DroppedFirstChannelNote(run.removal)) NoteDroppedFirstChannel();
  PrintWriting(plan.options.outPath, FormatPlain);
  return FinishStreamedRun(run, plan.options.outPath) == 0 ? 0 : 1;
}

}  // namespace

bool LoadInput(const RunPlan& plan, ByteSource& input, Song& song,
               SongRead& read) {
  const char* path = plan.options.inPath;
  read.importRate = plan.importRate;
  read.pick = plan.options.song;
  bool loaded = LoadSong(song, read, input, path) == 0;
  // Closed before the result is looked at, so a failed load closes it too.
  CloseSource(input);
  if (!loaded) return false;
  // Whether the input is a capture is known only once it has been read, so a misplaced "/rate" is
  // refused here and not by the option parser.
  if (plan.importRateGiven && !read.imported) {
    std::printf(
        "ERROR: /rate applies to DRO, RAW and VGM captures only, and "
        "%s is not one\n",
        PrintablePath(path).c_str());
    return false;
  }
  if (read.imported)
    ReportImport(read, read.importRate, plan.removals[kRemoveFirstVoice]);
  return true;
}

bool RunSongPasses(const RunPlan& plan, Song& song, bool imported) {
  for (Edit edit : plan.edits)
    if (!edit(plan.options, song)) return false;
  bool droppedNote = false;
  // The removals come after the edits, so they work on the song as truncated or retimed.
  PrintRemoved(plan.removals, RemoveInOneWalk(song, plan.removals,
                                              kRemovalTileCommands,
                                              &droppedNote));
  // A capture's import has said so already.
  if (droppedNote && !imported) NoteDroppedFirstChannel();
  return true;
}

int RunCommandLine(int argc, char** argv) {
  if (!PrepareProcess()) return 1;
  PrintBanner();
  try {
    Options options;
    int status = ParseOptions(argc, argv, options);
    // Showing the usage ends the run with 0 and a bad option with 1; kGoOn is -1, so it can't be
    // mistaken for either.
    if (status != kGoOn) return status;
    return RunPipeline(options);
  } catch (const std::bad_alloc&) {
    std::printf("ERROR: out of memory\n");
    return 1;
  }
}

int RunPipeline(const Options& options) { return RunPlanned(PlanRun(options)); }

int RunPlanned(const RunPlan& plan) {
  if (plan.archiveRun) return RunArchive(plan);
  std::printf("Loading IMF song from %s\n",
              PrintablePath(plan.options.inPath).c_str());
  // Checked before the input is opened, and so before anything is written.
  if (plan.archiveInput && CheckOutputOutsideArchive(plan) != kGoOn) return 1;
  // Opened once: a pipe or a FIFO gives its bytes to one reader only.
  ByteSource input;
  if (!OpenInput(input, plan.options.inPath)) return 1;
  StreamedRun streamed;
  // When this declines, the same open input goes on to LoadInput, which is why the source is not
  // opened again.
  if (StartStreamedRun(plan, input, streamed))
    return RunStreamed(plan, streamed);
  Song song;
  SongRead read;
  if (!LoadInput(plan, input, song, read) ||
      !RunSongPasses(plan, song, read.imported))
    return 1;

  SongFormat output = OutputForm(plan, read);
  // The rate that was read is passed in and then replaced. With "/convert 560 700" a ZRT input
  // leaves with 700; without "/convert" it keeps its own rate.
  song.rate = OutputRate(plan, read, song.rate);
  PrintWriting(plan.options.outPath, output);
  return WriteSong(song, plan.options.outPath, output) == 0 ? 0 : 1;
}
