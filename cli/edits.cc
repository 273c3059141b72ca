#include "cli/edits.h"

#include <cinttypes>
#include <cstdio>

#include "cli/messages.h"
#include "cli/progress.h"
#include "passes/convert_rate.h"
#include "passes/fix_dro.h"
#include "passes/truncate.h"

namespace {

void PrintOutOfRange(const char* name, uint64_t length) {
  std::printf(kMsgOutOfRange, name, length);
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

}  // namespace

bool RunFixDro(const Options&, Song& song) {
  size_t before = song.size();
  if (!FixDro(song)) std::printf(kMsgFixDroOutOfMemory);
  Progress(kMsgFixDroChanged, before, song.size());
  return true;
}

bool RunTruncate(const Options& options, Song& song) {
  if (!TruncateRangeFits(options, song)) return false;
  Progress(kMsgTruncating, options.startSample, options.stopSample);
  Truncate(song, options.startSample, options.stopSample);
  return true;
}

bool RunConvert(const Options& options, Song& song) {
  Progress(kMsgConverting, options.fromRate, options.toRate);
  // The command line has checked that both rates fit 16 bits.
  ConvertRate(song, static_cast<uint16_t>(options.fromRate),
              static_cast<uint16_t>(options.toRate));
  return true;
}
