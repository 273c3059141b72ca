#ifndef QUILLBARROW_FORMS_PLAIN_H_
#define QUILLBARROW_FORMS_PLAIN_H_

// Plain IMF data: the Commands back to back and nothing else.
//
//   0     Commands, 4 bytes each (see song.h)
//
// Real plain files usually open with the empty Command 00 00 00 00. A
// trailing 1 to 3 bytes that do not make a whole Command are ignored. Any
// bytes are plain data, so this form is tried last.

#include <vector>

#include "forms/file_form.h"
#include "song/song.h"

/// Makes the file content `file` the song's Commands, taking its array
/// without a copy; `file` is left empty. Always succeeds.
FormStatus DecodePlain(std::vector<uint8_t>& file, Song& song);

/// Sets `image` to the song's Commands as they are. Always succeeds.
FormStatus EncodePlain(const Song& song, FileImage& image);

#endif  // QUILLBARROW_FORMS_PLAIN_H_
