#ifndef QUILLBARROW_FORMS_PLAIN_H_
#define QUILLBARROW_FORMS_PLAIN_H_

// Plain IMF data: the Commands back to back and nothing else.
//
//   0     Commands, 4 bytes each (see song.h)
//
// Real plain files usually open with the empty Command 00 00 00 00. A
// trailing 1 to 3 bytes that do not make a whole Command are ignored. Any
// bytes are plain data, so this form is tried last.
//
// Plain data is the one form that can be read a block at a time, for a song
// that need never be whole in memory (PlainBlocks); the whole file and the
// blocks follow the same rule for the trailing bytes.

#include <cstddef>
#include <memory>
#include <vector>

#include "forms/file_form.h"
#include "io/byte_source.h"
#include "io/file_block.h"
#include "song/song.h"

/// The bytes of the whole Commands in `size` bytes of plain data.
constexpr size_t WholeCommandBytes(size_t size) {
  return size - size % kCommandSize;
}

/// Makes the file content `file` the song's Commands, taking its array
/// without a copy; `file` is left empty. Always succeeds.
FormStatus DecodePlain(std::vector<uint8_t>& file, Song& song);

/// Sets `image` to the song's Commands as they are. Always succeeds.
FormStatus EncodePlain(const Song& song, FileImage& image);

/// Plain data read from a source a block at a time: each block is handed out
/// as whole Commands, and the bytes of a Command that a block cuts wait at
/// the front of the next.
struct PlainBlocks {
  ByteSource* source = nullptr;
  std::unique_ptr<FileBlock> block;
  size_t filled = 0;     // bytes read into the block
  size_t handedOut = 0;  // bytes at its front handed out last time
  bool atEnd = false;    // the source has no more bytes
};

/// Reads the first block of `source`, which then shows the start of the file
/// in blocks.block->bytes (blocks.filled bytes, all of the file when
/// blocks.atEnd). Returns false when the source cannot be read or there is
/// no memory for the block.
bool StartPlainBlocks(PlainBlocks& blocks, ByteSource& source);

/// Sets `data` and `size` to the next whole Commands, valid until the next
/// call, and `last` when they are the song's last; a trailing 1 to 3 bytes
/// are dropped, as DecodePlain drops them. Returns false when the source
/// cannot be read.
bool NextPlainBlock(PlainBlocks& blocks, const uint8_t*& data, size_t& size,
                    bool& last);

#endif  // QUILLBARROW_FORMS_PLAIN_H_
