#ifndef QUILLBARROW_SONG_ZRT_H_
#define QUILLBARROW_SONG_ZRT_H_

// The packed ZRT form.
//
//   0     magic        4 bytes  'Z' 'R' 'T' 0x1A
//   4     rate         u16      playback rate in Hz; 0 stands for 560
//   6     data length  u16      bytes of groups that follow
//   8     groups, back to back

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

constexpr uint8_t kZrtMagic[4] = {'Z', 'R', 'T', 0x1A};

inline bool HasZrtMagic(const uint8_t* data, size_t size) {
  return size >= sizeof kZrtMagic &&
         data[0] == kZrtMagic[0] && data[1] == kZrtMagic[1] &&
         data[2] == kZrtMagic[2] && data[3] == kZrtMagic[3];
}

/// Unpacks the whole ZRT file held in song.bytes into its Commands and sets
/// the song's rate. Returns 0, or -1 after printing one "ERROR: " line.
int DecodeZrt(Song& song, const char* path);

/// Packs `song` into `out` as a whole ZRT file. Returns 0, or -1 after
/// printing "ERROR: ZRT size exceeds 64k\n".
int EncodeZrt(const Song& song, std::vector<uint8_t>& out);

#endif  // QUILLBARROW_SONG_ZRT_H_
