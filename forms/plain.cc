/*
 * Converts between plain files and songs by handing over or pointing at the bytes, and reads plain
 * data in blocks. StartPlainBlocks must succeed before NextPlainBlock, which refills the block
 * only after its previous contents were handed out.
 */
#include "forms/plain.h"

#include <cstring>
#include <new>

FormStatus DecodePlain(std::vector<uint8_t>& file, Song& song) {
  // Cuts the partial Command first: 10 bytes become 8.
  file.resize(WholeCommandBytes(file.size()));
  song.bytes.swap(file);
  file.clear();
  return FormStatus{};
}

FormStatus EncodePlain(const Song& song, FileImage& image) {
  image.built.clear();
  // The image borrows the song's array, so the song must outlive it unchanged.
  image.commands = song.bytes.data();
  image.commandsSize = song.size();
  return FormStatus{};
}

static_assert(kFileBlockSize % kCommandSize == 0, "blocks of whole Commands");

namespace {

// Reads until the block is full or the source ends.
bool FillBlock(PlainBlocks& blocks) {
  size_t room = kFileBlockSize - blocks.filled;
  size_t got;
  if (!ReadFromSource(*blocks.source, blocks.block->bytes + blocks.filled, room,
                      got))
    return false;
  // Only a short read shows the end, so a file of exactly one block is followed by an empty last
  // block.
  blocks.atEnd = got < room;
  blocks.filled += got;
  return true;
}

}  // namespace

bool StartPlainBlocks(PlainBlocks& blocks, ByteSource& source) {
  blocks.source = &source;
  blocks.block.reset(new (std::nothrow) FileBlock);
  blocks.filled = 0;
  blocks.handedOut = 0;
  blocks.atEnd = false;
  return blocks.block != nullptr && FillBlock(blocks);
}

bool NextPlainBlock(PlainBlocks& blocks, const uint8_t*& data, size_t& size,
                    bool& last) {
  uint8_t* front = blocks.block->bytes;
  // Zero on the first call, when the block StartPlainBlocks read is still unused.
  if (blocks.handedOut != 0) {
    blocks.filled -= blocks.handedOut;
    std::memmove(front, front + blocks.handedOut, blocks.filled);
    blocks.handedOut = 0;
    if (!FillBlock(blocks)) return false;
  }
  data = front;
  size = WholeCommandBytes(blocks.filled);
  last = blocks.atEnd;
  blocks.handedOut = size;
  return true;
}
