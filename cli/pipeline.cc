#include "cli/pipeline.h"

#include <cstdio>

#include "song/imf_file.h"

namespace {

const char* FormSuffix(SongFormat format) {
  switch (format) {
    case FormatChunk: return " (as AUDIOT chunk)\n";
    case FormatZrt: return " (as ZRT file)\n";
    default: return " (as plain IMF data)\n";
  }
}

}  // namespace

int RunPipeline(Options& options, Song& song) {
  std::printf("Loading IMF song from %s\n", options.inPath);
  if (LoadSong(song, options.format, options.inPath) != 0) return 1;

  std::printf("Writing IMF song to %s%s", options.outPath,
              FormSuffix(options.format));
  return WriteSong(song, options.outPath, options.format) == 0 ? 0 : 1;
}
