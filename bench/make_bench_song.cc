// Writes a music-shaped plain IMF song of a given size for benchmarks.
// Usage: make_bench_song <MiB> <output.imf>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_song.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: make_bench_song <MiB> <output.imf>\n");
    return 2;
  }
  size_t bytes = static_cast<size_t>(std::atoi(argv[1])) << 20;
  std::vector<uint8_t> song = MakeBenchSong(bytes);
  std::FILE* out = std::fopen(argv[2], "wb");
  bool ok = out != nullptr && std::fwrite(song.data(), 1, song.size(), out) == song.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
