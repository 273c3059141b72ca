#ifndef QUILLBARROW_TESTS_CAPTURE_FILES_H_
#define QUILLBARROW_TESTS_CAPTURE_FILES_H_

// Small hand-made OPL captures for the tests of the capture readers, built
// from their header fields and data.

#include <cstdint>
#include <vector>

#include "captures/capture.h"
#include "song/song.h"
#include "tests/test_util.h"

using Bytes = std::vector<uint8_t>;

Bytes U16(uint16_t v);
Bytes U32(uint32_t v);

/// The codemap of the test captures: indices 0 to 2 stand for 0x20, 0xB0
/// and 0x40.
Bytes TestCodemap();

/// A DRO 2.0 capture: `pairs` is the data; the pair count in the header is
/// pairs.size() / 2 unless `pairCount` gives another.
struct Dro2 {
  uint8_t hardware = 0;
  uint8_t shortDelay = 0x03;
  uint8_t longDelay = 0x04;
  Bytes codemap = TestCodemap();
  Bytes pairs;
  uint32_t ms = 1;
  int64_t pairCount = -1;
  uint8_t format = 0;
  uint8_t compression = 0;
};
Bytes Dro2File(const Dro2& dro);

/// A DRO 0.1 capture with the 4-byte hardware field, or with `oldHeader`
/// the 1-byte one, or with `dosbox062` DOSBox 0.62's header (no version,
/// a 1-byte hardware field); the data length is data.size() unless given.
struct Dro01 {
  uint32_t hardware = 0;
  Bytes data;
  uint32_t ms = 1;
  int64_t dataLength = -1;
  bool oldHeader = false;
  bool dosbox062 = false;
};
Bytes Dro01File(const Dro01& dro);

/// A RAW capture: its clock, then (value, register) pairs and clocks.
Bytes RawFile(uint16_t clock, const Bytes& data);

/// A VGM file of `version` with the data right after a 0x80-byte header,
/// the given chip clocks, then `tag` (with the GD3 offset pointing at it when
/// it is not empty), and the EOF offset set to the file's end.
struct Vgm {
  uint32_t version = 0x151;
  uint32_t ym3812 = 3579545;
  uint32_t ym3526 = 0;
  uint32_t ymf262 = 0;
  Bytes data;
  Bytes tag;
};
Bytes VgmFile(const Vgm& vgm);

/// Overwrites the u32 at `at` of `file` with `v`.
void SetU32(Bytes& file, size_t at, uint32_t v);

/// `content` in a gzip stream.
Bytes Gzip(const Bytes& content);

/// `head` followed by `zeros` zero bytes, in a gzip stream, built without
/// holding the content in memory.
Bytes GzipWithZeros(const Bytes& head, size_t zeros);

using CaptureReader = FormStatus (*)(const uint8_t* data, size_t size,
                                     uint16_t rate, Song& song,
                                     CaptureReport& report);

/// A capture that imports: the Commands it gives at `rate` and the writes
/// kept and dropped.
struct ImportCase {
  const char* name;
  Bytes file;
  uint16_t rate;
  std::vector<Command> want;
  uint64_t kept;
  uint64_t dropped;
};

/// Reads every case with `read`, each failure reported under its name.
void ExpectImports(const std::vector<ImportCase>& cases, CaptureReader read);

/// A capture that is refused, with the fault and the numbers it gives.
struct RefusalCase {
  const char* name;
  Bytes file;
  FormError error;
  std::vector<uint64_t> numbers;
};

/// Reads every case with `read` and checks the fault and an empty song.
void ExpectRefusals(const std::vector<RefusalCase>& cases, CaptureReader read);

#endif  // QUILLBARROW_TESTS_CAPTURE_FILES_H_
