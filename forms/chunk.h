#ifndef QUILLBARROW_FORMS_CHUNK_H_
#define QUILLBARROW_FORMS_CHUNK_H_

// An AUDIOT chunk, as id Software's games store music in their AUDIOT files:
//
//   0     length L  u16  bytes of Commands that follow (not counting itself)
//   2     L bytes of Commands; anything after them is ignored and not written
//
// Some real chunk files stop one or two bytes short, inside the last
// Command's delay: those bytes read as 0. A larger shortfall is rejected.
// Written only when the song has at most kMaxChunkLength bytes.
//
// Nothing in the file says whether it carries a length, so IsChunk guesses
// it from the first words (see chunk.cc).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/file_form.h"
#include "song/song.h"

constexpr size_t kChunkPrefixSize = 2;
constexpr size_t kMaxChunkLength = 65535;

// The chunk test sums the first pairs of words after the length (see
// chunk.cc); it looks at no byte past these.
constexpr int kChunkTestPairs = 42;
constexpr size_t kChunkTestPairSize = 4;
constexpr size_t kChunkTestBytes =
    kChunkPrefixSize + kChunkTestPairs * kChunkTestPairSize;

/// Whether the file content `data` of `size` bytes, not packed, starts with
/// a chunk length.
bool IsChunk(const uint8_t* data, size_t size);

/// Makes the Commands of the chunk `file` the song's, in place in the file's
/// array; `file` is left empty. Fails with kChunkCutShort (the length, the
/// bytes present after it), leaving the song untouched.
FormStatus DecodeChunk(std::vector<uint8_t>& file, Song& song);

/// Sets `image` to the song behind its 16-bit length. Fails with
/// kChunkTooLarge (the song's size, kMaxChunkLength) when the song has more
/// than kMaxChunkLength bytes.
FormStatus EncodeChunk(const Song& song, FileImage& image);

#endif  // QUILLBARROW_FORMS_CHUNK_H_
