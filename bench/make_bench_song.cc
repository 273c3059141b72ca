// Writes a plain IMF song of a given size for benchmarks: the music-shaped
// song (the default), the song shaped like real ones, or the Commands of a
// given song file repeated.
// Usage: make_bench_song <MiB> <output.imf> [music | real | <song file>]

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_song.h"
#include "files/song_file.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr,
                 "usage: make_bench_song <MiB> <output.imf> "
                 "[music | real | <song file>]\n");
    return 2;
  }
  size_t bytes = static_cast<size_t>(std::atoi(argv[1])) << 20;
  const char* kind = argc == 4 ? argv[3] : "music";
  Song song;
  if (std::strcmp(kind, "music") == 0) {
    song.bytes = MakeBenchSong(bytes);
  } else if (std::strcmp(kind, "real") == 0) {
    song.bytes = MakeRealShapedSong(bytes);
  } else {
    Song real;
    SongRead read;
    if (LoadSong(real, read, kind) != 0) return 1;
    song.bytes = RepeatSong(real.bytes, bytes);
  }
  return WriteSong(song, argv[2], FormatPlain) == 0 ? 0 : 1;
}
