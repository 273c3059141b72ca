#ifndef QUILLBARROW_TESTS_ARCHIVE_FILES_H_
#define QUILLBARROW_TESTS_ARCHIVE_FILES_H_

// Small audio archives built in memory, shaped like the games' own.

#include <string>
#include <vector>

#include "io/pair_replacement.h"
#include "tests/test_util.h"

/// The header and data of a pair holding `chunks`.
struct ArchiveBytes {
  Bytes head;
  Bytes data;
};
ArchiveBytes JoinChunks(const std::vector<Bytes>& chunks);

/// A song chunk: L, `commands`, then an 88-byte tag named `name`, whose
/// last word is L + 2.
Bytes SongChunk(const Bytes& commands, const std::string& name);

/// A placeholder: L = 0 and the last 86 bytes of a tag named `name`, whose
/// last word is `length` + 2 (the full game's song).
Bytes PlaceholderChunk(const std::string& name, uint16_t length);

/// The chunks of a small archive with two sounds of each kind (markers in
/// place) and three song slots: a song, a placeholder, a song.
std::vector<Bytes> SmallArchiveChunks();

/// The Commands of the small archive's first and last songs.
Bytes FirstSongCommands();
Bytes LastSongCommands();

/// Writes the pair as AUDIOHED.TST and AUDIOT.TST in `dir`.
void WritePair(const std::string& dir, const ArchiveBytes& pair);

/// A packed archive's dictionary whose code is the identity: each byte's
/// own bits, lowest first, lead from node 254 to it.
Bytes IdentityDictionary();

/// A chunk as a packed archive stores it under IdentityDictionary: its
/// length, its bytes, and, when `marked`, "!ID!" after them.
Bytes PackedChunk(const Bytes& expanded, bool marked);

/// A small packed archive: one sound of each kind, then two songs.
ArchiveFiles SmallPacked();

/// The small archive's chunks as a packed archive's three files, coded
/// with a Huffman dictionary built for their bytes; its markers follow the
/// coded bytes and its digitized slots are empty, as in Keen's. Its last
/// song writes 0x11 where the pair's writes 0x10, a byte none of its chunks
/// holds until its first song is crushed.
ArchiveFiles SmallPackedFiles();

/// Writes them as AUDIOHHD.TST, AUDIODCT.TST and AUDIO.TST in `dir`.
void WritePacked(const std::string& dir, const ArchiveFiles& files);

#endif  // QUILLBARROW_TESTS_ARCHIVE_FILES_H_
