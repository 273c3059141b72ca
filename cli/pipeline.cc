#include "cli/pipeline.h"

#include <cstdio>

#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "song/imf_file.h"

namespace {

const char* FormSuffix(SongFormat format) {
  switch (format) {
    case FormatChunk: return " (as AUDIOT chunk)\n";
    case FormatZrt: return " (as ZRT file)\n";
    default: return " (as plain IMF data)\n";
  }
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

void RunRemovalSteps(const Options& options, Song& song) {
  for (const RemovalStep& step : kRemovalSteps) {
    if (options.*step.keep) continue;
    size_t removed = step.remove(song);
    std::printf(step.report, removed, removed / kCommandSize);
  }
}

}  // namespace

int RunPipeline(Options& options, Song& song) {
  std::printf("Loading IMF song from %s\n", options.inPath);
  if (LoadSong(song, options.format, options.inPath) != 0) return 1;

  RunRemovalSteps(options, song);

  std::printf("Writing IMF song to %s%s", options.outPath,
              FormSuffix(options.format));
  return WriteSong(song, options.outPath, options.format) == 0 ? 0 : 1;
}
