#ifndef QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_
#define QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_

// The packed audio archive of Commander Keen 4 to 6 and Catacomb 3-D. The
// unmodified games keep the head and the dictionary inside the executable;
// mods ship them as files beside the data, which a patched executable loads,
// so a rewritten archive plays only there.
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
//
// Written back, the data keeps every byte but those of the chunks coded
// anew, and the head every quirk, each entry moved along with the bytes it
// points at: an archive whose chunks are all as they were comes back byte
// for byte. The dictionary stays while it codes every byte of the chunks
// that changed; otherwise a new one is built for the whole archive and
// every chunk is coded with it.

#include <cstdint>
#include <vector>

#include "archives/archive_kind.h"
#include "archives/audio_archive.h"
#include "archives/huffman.h"

constexpr uint16_t kPackedArchiveRate = 560;

/// Expands every chunk of the packed archive into `archive`, sections and
/// rate set; songs are not checked here (CheckSongChunks does).
ArchiveStatus UnpackAudioArchive(const std::vector<uint8_t>& head,
                                 const std::vector<uint8_t>& dictionary,
                                 const std::vector<uint8_t>& data,
                                 AudioArchive& archive);

/// The files of `old`, unpacked, with the chunks of `archive` in place of
/// theirs (the same chunks, some of them changed), coded as the games read
/// them; the dictionary is old's while it serves. Fails as
/// UnpackAudioArchive does on `old`, with kPackedChunksOverlap where its
/// chunks share bytes (the files written would not read back as `archive`),
/// or with kArchiveTooLarge. The packed kind's
/// `pack`.
ArchiveStatus RepackAudioArchive(const AudioArchive& archive,
                                 const ArchiveFiles& old, ArchiveFiles& out);

#endif  // QUILLBARROW_ARCHIVES_PACKED_ARCHIVE_H_
