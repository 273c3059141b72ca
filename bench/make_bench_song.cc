// Writes a music-shaped plain IMF song of a given size for benchmarks.
// Usage: make_bench_song <MiB> <output.imf>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_song.h"
#include "song/song_file.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: make_bench_song <MiB> <output.imf>\n");
    return 2;
  }
  size_t bytes = static_cast<size_t>(std::atoi(argv[1])) << 20;
  Song song;
  song.bytes = MakeBenchSong(bytes);
  return WriteSong(song, argv[2], FormatPlain) == 0 ? 0 : 1;
}
