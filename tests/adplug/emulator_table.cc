// The README's table of which passes leave a song's sound sample for sample
// as it was, in each of AdPlug's emulators, over the real songs.

#include "tests/adplug/emulator_table.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/adplug/adplug_run.h"
#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// adplay's own sample rate. Nuked's emulator takes most of the time, at any
// rate: it runs at the chip's own 49716 Hz and resamples.
constexpr unsigned kTableSampleRate = 44100;

// A run of the tool, and the run whose output it is heard against (none:
// the input itself).
struct TableRow {
  const char* name;
  std::vector<std::string> options;
  int reference;  // index of the row heard against, or kInput
};

constexpr int kInput = -1;

const TableRow kTableRows[] = {
    {"RemoveFirstVoice alone (`/keepdummy /keepredundant`)",
     {"/keepdummy", "/keepredundant"},
     kInput},
    {"RemoveDummyCommands alone (`/keepfirst /keepredundant`)",
     {"/keepfirst", "/keepredundant"},
     kInput},
    {"RemoveRedundantCommands alone (`/keepfirst /keepdummy`)",
     {"/keepfirst", "/keepdummy"},
     kInput},
    {"both, the first channel kept (`/keepfirst`)", {"/keepfirst"}, kInput},
    {"the default run, against RemoveFirstVoice alone", {}, 0},
    {"FixDro alone (`/keepall /fixdro`)", {"/keepall", "/fixdro"}, kInput},
};
constexpr int kRowCount = sizeof kTableRows / sizeof kTableRows[0];

// The samples of one file in every emulator, or why it could not be played.
struct Rendered {
  std::string problem;
  std::vector<int16_t> samples[kEmulatorCount];
};

Rendered RenderInEveryEmulator(const std::string& path) {
  Rendered rendered;
  Bytes file = ReadFile(path);
  for (int e = 0; e < kEmulatorCount && rendered.problem.empty(); ++e)
    rendered.problem = RenderSong(file, path, kTableSampleRate,
                                  rendered.samples[e], kEmulators[e].emulator);
  return rendered;
}

// For one song: per row and emulator, whether the row's output renders to
// the samples of its reference. Prints and returns false on a failed run.
bool HearSong(const std::string& song, bool same[][kEmulatorCount]) {
  TempDir dir;
  Rendered input = RenderInEveryEmulator(song);
  std::vector<Rendered> outputs(kRowCount);
  for (int r = 0; r < kRowCount && input.problem.empty(); ++r) {
    std::string out = dir.File("row" + std::to_string(r) + Extension(song));
    std::string problem =
        CrushForAdPlug(song, out, kTableRows[r].options, dir);
    outputs[r] = problem.empty() ? RenderInEveryEmulator(out) : Rendered{};
    if (!problem.empty()) outputs[r].problem = problem;
    if (!outputs[r].problem.empty()) input.problem = outputs[r].problem;
  }
  if (!input.problem.empty()) {
    std::printf("ERROR: %s: %s\n", song.c_str(), input.problem.c_str());
    return false;
  }
  for (int r = 0; r < kRowCount; ++r) {
    int ref = kTableRows[r].reference;
    const Rendered& heard = ref == kInput ? input : outputs[ref];
    for (int e = 0; e < kEmulatorCount; ++e)
      same[r][e] = heard.samples[e] == outputs[r].samples[e];
  }
  return true;
}

void PrintTable(const int counts[][kEmulatorCount], size_t songs,
                const std::map<std::string, std::string>& differing) {
  std::printf("| pass | woody | satoh | ken | nuked |\n|---|---|---|---|---|\n");
  for (int r = 0; r < kRowCount; ++r) {
    std::printf("| %s |", kTableRows[r].name);
    for (int e = 0; e < kEmulatorCount; ++e)
      std::printf(" %d of %zu |", counts[r][e], songs);
    std::printf("\n");
  }
  std::printf("\nSongs that render to other samples:\n");
  for (const auto& [where, names] : differing)
    std::printf("- %s:%s\n", where.c_str(), names.c_str());
}

}  // namespace

int PrintEmulatorTable() {
  std::vector<std::string> songs = RealSongs();
  if (songs.empty()) {
    std::printf("ERROR: %s\n", MissingSongsReason().c_str());
    return 1;
  }
  int counts[kRowCount][kEmulatorCount] = {};
  std::map<std::string, std::string> differing;
  for (const std::string& song : songs) {
    std::fprintf(stderr, "%s\n", BaseName(song).c_str());
    bool same[kRowCount][kEmulatorCount];
    if (!HearSong(song, same)) return 1;
    for (int r = 0; r < kRowCount; ++r)
      for (int e = 0; e < kEmulatorCount; ++e) {
        counts[r][e] += same[r][e];
        std::string where = std::to_string(r + 1) + ". " +
                            kTableRows[r].name + ", " + kEmulators[e].name;
        if (!same[r][e]) differing[where] += " " + BaseName(song);
      }
  }
  PrintTable(counts, songs.size(), differing);
  return 0;
}
