#ifndef QUILLBARROW_FORMS_VGZ_H_
#define QUILLBARROW_FORMS_VGZ_H_

// Compressed VGM files (.vgz): a VGM file (see vgm.h) in a gzip stream.
// A file is one when it starts with the gzip magic 1F 8B and its content
// starts with "Vgm ", or when the stream breaks before it shows 4 bytes of
// content: a damaged .vgz is far likelier than an IMF song that opens by
// writing the nonexistent register 0x1F. A stream that inflates cleanly to
// anything else is not one, and is read as the bytes it is.
//
// Reading rejects a broken or cut-short stream, and stops once the content
// passes kMaxVgzContent bytes, far beyond any real VGM file; then whatever
// the VGM reader rejects.

#include <cstddef>
#include <cstdint>

#include "forms/capture.h"
#include "song/song.h"

constexpr size_t kMaxVgzContent = size_t{256} << 20;

/// Whether `data` of `size` bytes is a compressed VGM file, as above.
bool IsVgz(const uint8_t* data, size_t size);

/// Replaces `song` with the OPL data of the compressed VGM file in `data`,
/// timed at `rate` Hz, and fills `report` (its form is CaptureVgz). Returns
/// FormError::kNone, or what is wrong with `song` emptied.
FormStatus ReadVgz(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report);

#endif  // QUILLBARROW_FORMS_VGZ_H_
