#include "cli/pipeline.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cli/import_report.h"
#include "cli/streamed_run.h"
#include "io/printable_path.h"
#include "passes/convert_rate.h"
#include "passes/fix_dro.h"
#include "passes/truncate.h"
#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_in_one_walk.h"
#include "passes/remove_redundant_commands.h"
#include "song/song_file.h"

namespace {

void RunFixDro(Song& song) {
  size_t before = song.size();
  FixDro(song);
  std::printf("FixDro changed song size from %zu bytes to %zu bytes).\n",
              before, song.size());
}

void PrintOutOfRange(const char* name, uint64_t length) {
  std::printf("ERROR: <%s> is out of range (song length is only %" PRIu64
              " samples)\n",
              name, length);
}

// Both ends of the range must lie inside the song. An empty song has length
// 0, so no start fits it.
bool TruncateRangeFits(const Options& options, const Song& song) {
  uint64_t length = SampleCount(song);
  if (options.startSample >= length) {
    PrintOutOfRange("startSample", length);
    return false;
  }
  if (options.stopSample >= length) {
    PrintOutOfRange("stopSample", length);
    return false;
  }
  return true;
}

// The passes that reshape the song, in their fixed order whatever the order
// of the options. Returns kGoOn or the exit status.
int RunEditPasses(const Options& options, Song& song) {
  if (options.fixDro) RunFixDro(song);
  if (options.truncate) {
    if (!TruncateRangeFits(options, song)) return 1;
    std::printf("Truncating IMF, keeping samples from %" PRIu32 " until %" PRIu32
                " \n", options.startSample, options.stopSample);
    Truncate(song, options.startSample, options.stopSample);
  }
  if (options.convert) {
    std::printf("Converting IMF from %" PRId32 " Hz to %" PRId32 " Hz\n",
                options.fromRate, options.toRate);
    // The command line has checked that both rates fit 16 bits.
    ConvertRate(song, static_cast<uint16_t>(options.fromRate),
                static_cast<uint16_t>(options.toRate));
  }
  return kGoOn;
}

struct RemovalStep {
  bool Options::*keep;  // the option that turns the step off
  size_t (*remove)(Song& song);
  const char* report;  // printed with the bytes and the Commands removed
};

// Overwrites go before repeats: once a value overwritten within its instant is
// gone, the write after it may repeat what the register already holds.
const RemovalStep kRemovalSteps[] = {
    {&Options::keepFirst, RemoveFirstVoice,
     "RemoveFirstVoice removed %zu bytes (%zu commands).\n"},
    {&Options::keepDummy, RemoveDummyCommands,
     "RemoveDummyCommands removed %zu bytes (%zu commands).\n"},
    {&Options::keepRedundant, RemoveRedundantCommands,
     "RemoveRedundantCommands removed %zu bytes (%zu commands).\n"},
};

void PrintRemoved(const RemovalStep& step, size_t removed) {
  std::printf(step.report, removed, removed / kCommandSize);
}

void PrintAllRemoved(const RemovedBytes& removed) {
  PrintRemoved(kRemovalSteps[0], removed.firstVoice);
  PrintRemoved(kRemovalSteps[1], removed.dummy);
  PrintRemoved(kRemovalSteps[2], removed.redundant);
}

void RunRemovalSteps(const Options& options, Song& song) {
  bool all = true;
  for (const RemovalStep& step : kRemovalSteps) all &= !(options.*step.keep);
  if (all) {
    // The default run: the same three steps in one walk over the song.
    PrintAllRemoved(RemoveInOneWalk(song));
    return;
  }
  for (const RemovalStep& step : kRemovalSteps) {
    if (!(options.*step.keep)) PrintRemoved(step, step.remove(song));
  }
}

// The rate a ZRT output is written with. A ZRT input keeps its own, and an
// imported capture the rate it was timed at, either retimed along with its
// delays by a conversion; any other song takes the rate of "/zrt".
uint16_t OutputRate(const Options& options, const SongRead& read,
                    uint16_t readRate) {
  if (read.found != FormatZrt && !read.imported) return options.zrtRate;
  // The command line has checked that the rate fits 16 bits.
  return options.convert ? static_cast<uint16_t>(options.toRate) : readRate;
}

void PrintWriting(const Options& options, SongFormat output) {
  std::printf("Writing IMF song to %s (as %s)\n",
              PrintablePath(options.outPath).c_str(), FormatName(output));
}

// The song read, walked and written a block at a time; the same messages as
// a song loaded whole.
int RunStreamed(const Options& options, StreamedRun& run) {
  if (!StreamSong(run)) return 1;
  if (run.removes) PrintAllRemoved(run.removed);
  PrintWriting(options, FormatPlain);
  return FinishStreamedRun(run, options.outPath) == 0 ? 0 : 1;
}

// .wlf songs play at 700 Hz, as the games that use the name do.
constexpr char kWlfSuffix[] = ".wlf";

bool IsWlfPath(const char* path) {
  size_t length = std::strlen(path);
  size_t suffix = sizeof kWlfSuffix - 1;
  return length >= suffix &&
         EqualsIgnoringCase(path + length - suffix, kWlfSuffix);
}

// The rate a capture is timed at: "/rate" when given, else the rate of the
// ZRT file to be written, else the usual rate of the output's name.
uint16_t ImportRate(const Options& options) {
  if (options.importRate != 0) return options.importRate;
  if (options.format == FormatZrt) return options.zrtRate;
  return IsWlfPath(options.outPath) ? kWlfImportRate : kDefaultImportRate;
}

// Loads the input, timing a capture at the rate the options give; "/rate"
// is refused on anything else. Returns kGoOn or the exit status.
int LoadInput(const Options& options, SongReader& input, Song& song,
              SongRead& read) {
  read.importRate = ImportRate(options);
  int loaded = LoadSong(song, read, input);
  CloseSongReader(input);
  if (loaded != 0) return 1;
  if (options.importRate != 0 && !read.imported) {
    std::printf(
        "ERROR: /rate applies to DRO, RAW and VGM captures only, and "
        "%s is not one\n",
        PrintablePath(options.inPath).c_str());
    return 1;
  }
  if (read.imported) ReportImport(options, read, read.importRate);
  return kGoOn;
}

}  // namespace

int RunPipeline(const Options& options) {
  std::printf("Loading IMF song from %s\n",
              PrintablePath(options.inPath).c_str());
  // Opened once: a pipe or a FIFO gives its bytes to one reader only.
  SongReader input;
  if (!OpenSongReader(input, options.inPath)) return 1;
  StreamedRun streamed;
  if (StartStreamedRun(options, input, streamed))
    return RunStreamed(options, streamed);
  Song song;
  SongRead read;
  int status = LoadInput(options, input, song, read);
  if (status != kGoOn) return status;
  status = RunEditPasses(options, song);
  if (status != kGoOn) return status;

  RunRemovalSteps(options, song);

  SongFormat output =
      options.format == FormatAuto ? read.found : options.format;
  song.rate = OutputRate(options, read, song.rate);
  PrintWriting(options, output);
  return WriteSong(song, options.outPath, output) == 0 ? 0 : 1;
}
