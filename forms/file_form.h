#ifndef QUILLBARROW_FORMS_FILE_FORM_H_
#define QUILLBARROW_FORMS_FILE_FORM_H_

// What the reader and writer of every file form share: the form names, what
// a form can find wrong, and the bytes of a file to be written. The forms
// work on bytes only and print nothing; LoadSong and WriteSong, which know
// the path, print the one message of each failure.

#include <cstddef>
#include <cstdint>
#include <vector>

enum SongFormat {
  FormatPlain = 0,
  FormatChunk = 1,
  FormatZrt = 2,
  FormatAuto = 3,  // the output takes the form of the input
};

enum class FormError {
  kNone,
  kChunkCutShort,  // first: the chunk's length, second: the bytes after it
  kChunkTooLarge,  // first: the song's bytes, second: the most a chunk holds
  kZrtInvalid,     // the header or a group runs past the end
  kZrtTooLarge,    // the packed file would reach 64 KiB
  // The captures' (dro.h, raw_capture.h, vgm.h, vgz.h); the message names
  // the form that found them.
  kHeaderCutShort,  // first: the header's bytes, second: the file's
  kDataPastEnd,     // first: where the header ends the data, second: the file's
                    // size
  kDataStartPastEnd,   // first: where the data starts, second: where it ends
  kCommandCutShort,    // first: the command's offset
  kDroVersion,         // first, second: the major and minor version
  kDroHardware,        // first: the hardware field
  kDroLayout,          // first: the data format, second: the compression
  kDroCodemapTooLong,  // first: the codemap's length
  kDroCodemapIndex,   // first: the pair's offset, second: its index, third: the
                      // codemap's length
  kDroNoData,         // first: the length in ms the 0.1 header gives
  kRawClockCutShort,  // first: the clock change's offset
  kVgmDataInHeader,   // first: where the data offset points
  kVgmCommand,        // first: the command byte, second: its offset
  kVgmNoOplChip,      // none of YM3812, YM3526, YMF262
  kGzipBroken,
  kGzipNotVgm,     // first: what the stream holds, as song_file.cc names it
  kGzipTooLarge,   // first: the limit in bytes
  kImportTooLong,  // first: the limit in ticks, second: the rate
  kCount,          // not an error: the number of them
};

/// A form's verdict, with the numbers its message needs.
struct FormStatus {
  FormError error = FormError::kNone;
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t third = 0;

  bool ok() const { return error == FormError::kNone; }
};

/// A file as a form writes it: the bytes the form builds (a length, a
/// header, a packed song), then the song's own Commands where the form keeps
/// them as they are, written straight from the song's array.
struct FileImage {
  std::vector<uint8_t> built;
  const uint8_t* commands = nullptr;
  size_t commandsSize = 0;
};

#endif  // QUILLBARROW_FORMS_FILE_FORM_H_
