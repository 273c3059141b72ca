#ifndef QUILLBARROW_CAPTURES_DRO_H_
#define QUILLBARROW_CAPTURES_DRO_H_

// DOSBox's raw OPL captures (DRO), versions 2.0 and 0.1, read as IMF songs.
// All numbers are little-endian; time is counted in milliseconds.
//
// Version 2.0 (DOSBox 0.73 and later), a 26-byte header:
//   0     signature    8 bytes  "DBRAWOPL"
//   8     major, minor u16 x 2  2, 0
//   12    pairs        u32      (index, value) pairs that follow the codemap
//   16    length       u32      milliseconds
//   20    hardware     u8       0 OPL2, 1 two OPL2, 2 OPL3
//   21    format       u8       0: interleaved, the only one there is
//   22    compression  u8       0
//   23    short delay  u8       index that means: wait value + 1 ms
//   24    long delay   u8       index that means: wait (value + 1) x 256 ms
//   25    codemap size u8       N, at most 128
//   26    codemap      N bytes  register numbers
// then the pairs. Any other index writes the value to codemap[index & 0x7F];
// bit 7 selects the second chip, or the OPL3's second bank.
//
// Version 0.1 (DOSBox 0.63 to 0.72), a 24-byte header:
//   0     signature    8 bytes  "DBRAWOPL"
//   8     version      4 bytes  00 00 01 00
//   12    length       u32      milliseconds
//   16    data length  u32      bytes of data that follow the header
//   20    hardware     u32      0 OPL2, 1 OPL3, 2 two OPL2 (not 2.0's order)
// An older header has a 1-byte hardware field and its data at 21; it is
// told by the 3 bytes after the hardware byte, which are then all non-zero.
// The oldest (DOSBox 0.62) has no version: its length at 8, its data length
// at 12, a 1-byte hardware field at 16 and its data at 17. It is taken for
// one when the version is neither 2.0 nor 0.1, the hardware byte is known,
// and both lengths are set, or both 0.
// Data, byte codes: 00 n waits n + 1 ms; 01 lo hi waits lo + 256 hi + 1 ms;
// 02 and 03 select the first and the second chip (bank); 04 r v writes v to
// r; any other r v writes v to r.
//
// Those DOSBox releases wrote every register unescaped, so register writes
// collide with the codes 01 to 04, and only the whole tells the readings
// apart: the right one ends at the data's last byte, and its waits add up
// to the header's length. The documented reading is taken where it does
// so. Else, on an OPL2, 02 to 04 are writes and each 01 is decided on its
// own (dro_reading.h), the nearest reading taken where none is exact; on
// the others, 01 and 04 are read as plain writes where that lands exactly.
//
// DOSBox writes the counts when it closes a capture. When both the count
// (pairs, or data length) and the length are 0 the capture was not closed,
// and its data runs to the end of the file; a command that the end of the
// file cuts off is then ignored, as a capture cut off mid-write must be.
//
// Reading rejects, without touching a byte outside the file:
//   - a file too short for its header, or whose counts pass its end;
//   - a version other than 2.0 and 0.1 that is no oldest header, an
//     unknown hardware type, a 2.0
//     format or compression other than 0, a codemap of more than 128;
//   - a 2.0 pair whose index (bit 7 aside) lies past the codemap;
//   - a 0.1 command cut off by the end of its data length, in every
//     reading.
// Bytes after the data are ignored.

#include <cstddef>
#include <cstdint>

#include "captures/capture.h"
#include "song/song.h"

constexpr uint8_t kDroSignature[8] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
constexpr uint64_t kDroUnitsPerSecond = 1000;

/// Whether `data` of `size` bytes starts with the DRO signature.
bool HasDroSignature(const uint8_t* data, size_t size);

// How the data of a DRO 0.1 capture was read.
enum class DroReadingKind {
  kDocumented,  // 01 a long wait, 02/03 a chip, 04 the escape
  kUnescaped,   // 01 and 04 unescaped writes
  kAsWritten,   // 02 to 04 writes, each 01 decided on its own
};

/// What only a DRO capture finds, beside what every import reports: for 0.1,
/// its header, the reading taken and its length against the header's.
struct DroReport {
  bool oldestHeader = false;  // DOSBox 0.62's, without a version
  DroReadingKind reading = DroReadingKind::kDocumented;
  bool lengthKnown = false;      // the capture was closed, so its length holds
  uint64_t length = 0;           // ms, as the header gives it
  uint64_t time = 0;             // ms, as the reading adds up
  uint64_t longWaits = 0;        // as written: the 01 bytes read as long waits
  uint64_t register1Writes = 0;  // and as writes to register 0x01
};

/// Replaces `song` with the DRO capture in `data`, timed at `rate` Hz, and
/// fills `report` and `dro`. Returns FormError::kNone, or what is wrong with
/// `song` untouched.
FormStatus ReadDro(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report, DroReport& dro);

#endif  // QUILLBARROW_CAPTURES_DRO_H_
