#ifndef QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
#define QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_

// Audio archives on disk: which paths are one, loading them, and writing a
// pair back. The forms are told apart here, in one table (archive_file.cc),
// by the files beside the path, whose names match without regard to case
// as real copies vary (but where data files differ only in case, each takes
// only the files named in its own case):
//   AUDIOT.ext beside AUDIOHED.ext               the pair (audio_archive.h)
//   AUDIO.ext beside AUDIOHHD.ext, AUDIODCT.ext  packed (packed_archive.h)
// This layer prints the one "ERROR: " line of each failure, naming the file
// at fault.

#include <string>
#include <vector>

#include "archives/audio_archive.h"
#include "io/pair_replacement.h"

struct ArchivePaths {
  bool packed = false;
  std::string data;        // the path as given
  std::string head;        // beside it: AUDIOHED.ext, or AUDIOHHD.ext packed
  std::string dictionary;  // AUDIODCT.ext, packed only
  const char* name = "";   // the form's, for messages
};

/// Whether `path` is named as an archive's data file is (AUDIOT.ext, or
/// AUDIO.ext with a head or dictionary beside it), and where its other files
/// are or would be. Looks at the folder only.
bool FindArchive(const char* path, ArchivePaths& paths);

/// Whether `path` is named as the header (or, packed, the head) or the
/// dictionary of an archive whose data file is beside it: that part's name,
/// "header" or "dictionary", with the archive's files in `paths`; else
/// nullptr. Looks at the folder only.
const char* FindArchiveOfPart(const char* path, ArchivePaths& paths);

/// An archive as loaded: the chunks, and the files' bytes, which a rewrite
/// of the pair needs to keep what it replaces.
struct LoadedArchive {
  ArchivePaths paths;
  AudioArchive archive;
  std::vector<uint8_t> head;
  std::vector<uint8_t> data;
};

/// Loads the archive at `paths`, first settling a write of it that was
/// stopped, and checks it whole: the header, the sections, every song
/// chunk. Without markers only `pick` naming a chunk lets it load. Returns
/// 0, or -1 after printing one "ERROR: " line.
int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded);

/// Where a song read out of an archive was found.
struct ArchiveSong {
  size_t number = 0;             // its song number
  SongSlot slot;                 // its chunk, and what follows its Commands
  std::vector<uint8_t> trailer;  // the bytes after them (SongTrailer)
};

/// Reads the song `pick` names from the archive at `paths` into `song`, at
/// the archive's rate, and tells where it was found. Returns 0, or -1 after
/// printing one "ERROR: " line.
int LoadArchiveSong(Song& song, const SongPick& pick, const ArchivePaths& paths,
                    ArchiveSong& found);

/// Writes `archive` to the pair at `paths`, whose files now hold `oldHead`
/// and `oldData` (empty for a new pair). A packed archive is refused.
/// Returns 0, or -1 after printing one "ERROR: " line.
int WriteArchive(const AudioArchive& archive, const ArchivePaths& paths,
                 const std::vector<uint8_t>& oldHead,
                 const std::vector<uint8_t>& oldData);

/// Whether the header of the pair at `paths`, to be written, is its own: no
/// other data file beside it (its name in another case) pairs with that
/// header now or would once the pair is written. Returns 0, or -1 after
/// printing one "ERROR: " line.
int CheckHeadIsOwn(const ArchivePaths& paths);

/// Whether `written`, a file that writing `output` replaces, is none of the
/// files of the archive `in`. Returns 0, or -1 after printing one "ERROR: "
/// line.
int CheckNotInArchive(const std::string& written, const std::string& output,
                      const ArchivePaths& in);

/// Whether the files of the pair at `paths`, to be written, are apart: its
/// header is not its data, and none of them is a file of the archive `in`
/// (nullptr: none) unless both are the one archive, data and header alike.
/// Returns 0, or -1 after printing one "ERROR: " line.
int CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out);

/// The "ERROR: " line for a packed archive named as an output.
void RefusePackedOutput(const ArchivePaths& paths);

#endif  // QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
