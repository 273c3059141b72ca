#ifndef QUILLBARROW_SONG_BYTES_H_
#define QUILLBARROW_SONG_BYTES_H_

#include <cstdint>

// Every number in every file form is little-endian; these helpers are the
// only place that knows it.

inline uint16_t ReadU16LE(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(ReadU16LE(p)) |
         static_cast<uint32_t>(ReadU16LE(p + 2)) << 16;
}

inline void WriteU16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteU32LE(uint8_t* p, uint32_t v) {
  WriteU16LE(p, static_cast<uint16_t>(v));
  WriteU16LE(p + 2, static_cast<uint16_t>(v >> 16));
}

#endif  // QUILLBARROW_SONG_BYTES_H_
