#ifndef QUILLBARROW_ARCHIVES_ARCHIVE_KIND_H_
#define QUILLBARROW_ARCHIVES_ARCHIVE_KIND_H_

// The kinds of audio archive, one row each, defined in the kind's own file
// (the pair in audio_archive.cc, the packed kind in packed_archive.cc): the
// names of its files, how its bytes become chunks and back, and the rate
// its songs play at. Nothing tests which kind an archive is but a switch
// over ArchiveKindId, which has no `default:`, so the compiler names every
// place a new kind needs.
//
// A new kind is its own file with its row, and one line in
// QB_ARCHIVE_KINDS: the line gives its id, declares its row and puts it in
// kArchiveKinds; a row declared and never defined fails to link.

#include <cstdint>
#include <iterator>
#include <vector>

#include "archives/audio_archive.h"
#include "io/pair_replacement.h"  // ArchiveFiles, the files' bytes


struct ArchiveKind;

// Every kind, in the order FindArchive tries them: its id, then its row.
#define QB_ARCHIVE_KINDS(KIND)                 \
  KIND(kPair, kPairArchive)     /* AUDIOT */   \
  KIND(kPacked, kPackedArchive) /* AUDIO, packed */

enum class ArchiveKindId {
#define QB_KIND_ID(id, row) id,
  QB_ARCHIVE_KINDS(QB_KIND_ID)
#undef QB_KIND_ID
};

struct ArchiveKind {
  ArchiveKindId id;
  const char* name;      // in messages: "audio archive"
  const char* dataStem;  // the data file's name before its extension
  const char* headStem;  // the head's, beside it in the same case
  const char* dictionaryStem;  // the dictionary's; nullptr: the kind has none
  // Whether the data's name alone makes the file an archive; otherwise its
  // head or dictionary must be there too, as AUDIO.ext alone is a common
  // name.
  bool knownByName;
  uint16_t rate;  // the rate its songs play at
  // Whether the unmodified game reads the head and dictionary from its
  // executable rather than these files: then they are written only when
  // the user says a patched game loads them ("/external").
  bool headInExecutable;
  /// Turns the files into the archive's chunks after checking them.
  ArchiveStatus (*unpack)(const ArchiveFiles& files, AudioArchive& archive);
  /// Sets archive.soundCount once unpacked, or fails with kNoMarkers or
  /// kMarkersInconsistent, leaving it 0.
  ArchiveStatus (*findSections)(AudioArchive& archive);
  /// The files of `archive` as the games read them, `base` holding the
  /// files its chunks were read from (a kind may keep what did not change).
  ArchiveStatus (*pack)(const AudioArchive& archive, const ArchiveFiles& base,
                        ArchiveFiles& packed);
};

#define QB_KIND_ROW(id, row) extern const ArchiveKind row;
QB_ARCHIVE_KINDS(QB_KIND_ROW)
#undef QB_KIND_ROW

inline const ArchiveKind* const kArchiveKinds[] = {
#define QB_KIND_POINTER(id, row) &row,
    QB_ARCHIVE_KINDS(QB_KIND_POINTER)
#undef QB_KIND_POINTER
};
constexpr size_t kArchiveKindCount = std::size(kArchiveKinds);

#endif  // QUILLBARROW_ARCHIVES_ARCHIVE_KIND_H_
