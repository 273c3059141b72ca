#ifndef QUILLBARROW_CAPTURES_VGM_H_
#define QUILLBARROW_CAPTURES_VGM_H_

// Video Game Music files (VGM), read as IMF songs from their OPL2 (YM3812),
// OPL (YM3526) or OPL3 (YMF262) data. All numbers are little-endian, every
// offset counts from its own field, and time is counted in samples of
// 44100 Hz. The header fields used:
//   0x00  signature      4 bytes  "Vgm "
//   0x04  EOF offset     u32      the file's length - 4
//   0x08  version        u32      BCD: 0x151 is 1.51
//   0x14  GD3 offset     u32      tag after the data; 0: none
//   0x34  data offset    u32      from 1.50; 0, or a version below 1.50,
//                                 puts the data at 0x40
//   0x50  YM3812 clock   u32      from 1.51; bit 30: two chips
//   0x54  YM3526 clock   u32      from 1.51
//   0x5C  YMF262 clock   u32      from 1.51
// A field that lies at or past the data start is not there (it reads 0).
// The first chip of YM3812, YM3526, YMF262 with a clock is imported: its
// writes (5A, 5B, or the YMF262's first bank 5E) become Commands; writes to
// a second chip, the YMF262's second bank (5F) or another OPL are dropped
// and counted; every other chip's commands are stepped over.
//
// Commands: 61 n16 waits n samples, 62 waits 735, 63 waits 882, 7n waits
// n + 1, 8n (a YM2612 write) waits n; 66 ends the data; 67 66 tt s32 is a
// data block of s bytes; every other command has a fixed length by its
// range (VGM 1.71). The data ends at 66, at the GD3 tag, or at the end the
// EOF offset gives. The loop point is not kept: the song plays the data
// once, and lasts as long as the data's waits (not the header's total).
//
// Reading rejects, without touching a byte outside the file:
//   - a file shorter than the 64-byte header;
//   - an EOF offset past the end of the file, a data offset inside the
//     header or past the end of the data;
//   - a command of no known length, or one the end of the data cuts off;
//   - a file with none of the three chips.

#include <cstddef>
#include <cstdint>

#include "captures/capture.h"
#include "song/song.h"

constexpr uint8_t kVgmSignature[4] = {'V', 'g', 'm', ' '};
constexpr uint64_t kVgmUnitsPerSecond = 44100;

/// Whether `data` of `size` bytes starts with the VGM signature.
bool HasVgmSignature(const uint8_t* data, size_t size);

/// Replaces `song` with the OPL data of the VGM file in `data`, timed at
/// `rate` Hz, and fills `report` (its form is CaptureForm::kVgm). Returns
/// FormError::kNone, or what is wrong with `song` untouched.
FormStatus ReadVgm(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report);

#endif  // QUILLBARROW_CAPTURES_VGM_H_
