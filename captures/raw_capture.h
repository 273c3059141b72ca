#ifndef QUILLBARROW_CAPTURES_RAW_CAPTURE_H_
#define QUILLBARROW_CAPTURES_RAW_CAPTURE_H_

// RdosPlay's raw OPL captures (RAW), read as IMF songs. All numbers are
// little-endian.
//
//   0     signature  8 bytes  "RAWADATA"
//   8     clock      u16      PC timer divisor: a tick lasts clock / 1193180 s
//   10    pairs of (value u8, register u8), the reverse of IMF:
//           register 0     wait value ticks; 0 waits 256
//           register 2     control: value 0, the next u16 is a new clock;
//                          1 and 2 select the first and the second chip;
//                          other values do nothing
//           FF FF          the end of the song; some files simply end
//           anything else  write value to register
// A clock of 0 stands for 0xFFFF. The clock can change any number of times,
// so time is counted exactly in timer cycles: the sum of wait x clock.
//
// Reading rejects, without touching a byte outside the file:
//   - a file of 8 or 9 bytes (a signature without its clock);
//   - a clock change whose new clock the end of the file cuts off;
//   - a lone byte at the end, where a pair would start.
// Bytes after FF FF are ignored.

#include <cstddef>
#include <cstdint>

#include "captures/capture.h"
#include "song/song.h"

constexpr uint8_t kRawSignature[8] = {'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A'};
constexpr uint64_t kRawUnitsPerSecond = 1193180;

/// Whether `data` of `size` bytes starts with the RAW signature.
bool HasRawSignature(const uint8_t* data, size_t size);

/// Replaces `song` with the RAW capture in `data`, timed at `rate` Hz, and
/// fills `report`. Returns FormError::kNone, or what is wrong with `song`
/// untouched.
FormStatus ReadRaw(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report);

#endif  // QUILLBARROW_CAPTURES_RAW_CAPTURE_H_
