#ifndef QUILLBARROW_CAPTURES_VGZ_H_
#define QUILLBARROW_CAPTURES_VGZ_H_

// Compressed VGM files (.vgz): a VGM file (see vgm.h) in a gzip stream.
// Every file that starts with the gzip magic 1F 8B is taken for one, and
// never for IMF data: an IMF song would have to open by writing the
// nonexistent register 0x1F.
//
// Reading rejects a broken or cut-short stream, wherever the fault lies,
// and stops once the content passes kMaxVgzContent bytes, far beyond any
// real VGM file; then a stream that holds something other than a VGM file;
// then whatever the VGM reader rejects.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "captures/capture.h"
#include "song/song.h"

constexpr size_t kMaxVgzContent = size_t{256} << 20;

/// Replaces `song` with the OPL data of the compressed VGM file in `data`,
/// timed at `rate` Hz, and fills `report` (its form is CaptureForm::kVgz).
/// Returns FormError::kNone, or what is wrong with `song` untouched.
FormStatus ReadVgz(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report);

/// ReadVgz, leaving the inflated content in `content`, so that the caller
/// can say what a stream holds that is not a VGM file (kGzipNotVgm).
FormStatus ReadVgzContent(const uint8_t* data, size_t size, uint16_t rate,
                          Song& song, CaptureReport& report,
                          std::vector<uint8_t>& content);

#endif  // QUILLBARROW_CAPTURES_VGZ_H_
