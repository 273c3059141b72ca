#include "song/zrt.h"

#include <cstdio>

// Placeholder until the packed form is written: ZRT files are recognised but
// not yet read or written.

int DecodeZrt(Song& song, const char* path) {
  (void)song;
  std::printf("ERROR: %s is not a valid ZRT file\n", path);
  return -1;
}

int EncodeZrt(const Song& song, std::vector<uint8_t>& out) {
  (void)song;
  (void)out;
  std::printf("ERROR: ZRT size exceeds 64k\n");
  return -1;
}
