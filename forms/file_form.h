#ifndef QUILLBARROW_FORMS_FILE_FORM_H_
#define QUILLBARROW_FORMS_FILE_FORM_H_

// What the reader and writer of every file form share: the form names, what
// a form can find wrong, and the bytes of a file to be written. The forms
// work on bytes only and print nothing: they return a FormStatus, which
// LoadSong and WriteSong hand up with the path, and only the driver prints
// its one message (cli/report.h).

#include <cstddef>
#include <cstdint>
#include <vector>

enum SongFormat {
  FormatPlain = 0,
  FormatChunk = 1,
  FormatZrt = 2,
  FormatAuto = 3,  // the output takes the form of the input
};

/// A verdict with the numbers its message needs: what a form finds wrong
/// (FormError), and what an audio archive does (ArchiveError,
/// audio_archive.h).
template <typename Error>
struct Status {
  Error error = Error::kNone;
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t third = 0;
  uint64_t fourth = 0;  // for the one error that needs a fourth number

  bool ok() const { return error == Error::kNone; }
};

/// What reading or writing a song's file can find wrong: one value for each
/// row of forms/form_errors.def, which also holds its message.
enum class FormError {
  kNone,
#define FORM_ERROR(name, ...) name,
#include "forms/form_errors.def"
#undef FORM_ERROR
  kCount,  // not an error: the number of them, kNone included
};

using FormStatus = Status<FormError>;

/// A file as a form writes it: the bytes the form builds (a length, a
/// header, a packed song), then the song's own Commands where the form keeps
/// them as they are, written straight from the song's array.
struct FileImage {
  std::vector<uint8_t> built;
  const uint8_t* commands = nullptr;
  size_t commandsSize = 0;
};

#endif  // QUILLBARROW_FORMS_FILE_FORM_H_
