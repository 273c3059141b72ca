#ifndef QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_
#define QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_

// The packed audio archive of Commander Keen 4 to 6 and Catacomb 3-D, read
// only: the head and the dictionary live inside the game's executable, so a
// rewritten archive could not be played.
//
// AUDIOHHD.ext, the head: u32 offsets into AUDIO.ext, one per chunk and one
//   for the end; trailing entries of 0 are not chunks (Keen 5 has one).
// AUDIODCT.ext, the dictionary: 255 nodes of two u16, the child for bit 0
//   and for bit 1 (1024 bytes with an unused last node). A child below 256
//   is an output byte, 256 or more the node (child - 256).
// AUDIO.ext, at each chunk's offset: u32 expanded length, then the coded
//   bytes, read from node 254, each byte's bits lowest first, up to the
//   expanded length. The last PC-speaker and the last AdLib chunk end with
//   "!ID!" after their coded bytes; that gives the section count N.
//
// The head is not a clean ascending list: in every real archive the N
// digitized slots hold one offset that lies inside the music, so the head
// goes down at the first song and the last AdLib chunk's "next minus this"
// is far too long. Each chunk is therefore decoded to its own stated length,
// the digitized slots are empty, and a chunk whose next entry falls below
// its own holds nothing. The songs are expanded song chunks without a tag,
// played at 560 Hz.
//
// Rejected: a head whose size is not a multiple of 4 or that holds fewer
// than two entries, a dictionary of the wrong size, a chunk that starts past
// the data's end or whose coded bytes end before its length, a code that
// names a node past the dictionary, chunks that expand to more than
// eight bytes for each byte of the data (stored over one another), and a
// head that ends inside the three sound sections its markers give.

#include <cstdint>
#include <vector>

#include "archives/audio_archive.h"

constexpr size_t kDictionarySize = 1024;
constexpr uint16_t kPackedArchiveRate = 560;

/// Expands every chunk of the packed archive into `archive`, sections and
/// rate set; songs are not checked here (CheckSongChunks does).
ArchiveStatus UnpackAudioArchive(const std::vector<uint8_t>& head,
                                 const std::vector<uint8_t>& dictionary,
                                 const std::vector<uint8_t>& data,
                                 AudioArchive& archive);

#endif  // QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_
