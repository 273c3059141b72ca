#ifndef QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
#define QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_

// Audio archives on disk: which paths are one, loading them, and writing
// them back. The kinds are told apart by the files beside the path, tried in
// the order of kArchiveKinds (archive_kind.h), whose names match without
// regard to case as real copies vary (but where data files differ only in
// case, each takes only the files named in its own case):
//   AUDIOT.ext beside AUDIOHED.ext               the pair (audio_archive.h)
//   AUDIO.ext beside AUDIOHHD.ext, AUDIODCT.ext  packed (packed_archive.h)
// This layer prints the one "ERROR: " line of each failure, naming the file
// at fault.

#include <string>
#include <vector>

#include "archives/archive_kind.h"
#include "archives/audio_archive.h"
#include "io/pair_replacement.h"

struct ArchivePaths {
  const ArchiveKind* kind = nullptr;  // once found
  std::string data;        // the path as given
  // Where the data really is: the end of its chain of links, beside which
  // the other files are found and the journal of a write is kept (the data
  // itself when it is no link).
  std::string located;
  std::string head;        // beside it: AUDIOHED.ext, or AUDIOHHD.ext packed
  std::string dictionary;  // AUDIODCT.ext, for a kind with one
  std::vector<std::string> beside;  // the names in its folder, listed once
};

/// Whether `path` is named as an archive's data file is (AUDIOT.ext, or
/// AUDIO.ext with a head or dictionary beside it), and where its other files
/// are or would be. Looks at the folder only, and not even that when `near`,
/// an archive found before, lies in the same folder: its listing is taken.
bool FindArchive(const char* path, ArchivePaths& paths,
                 const ArchivePaths* near = nullptr);

/// The pair that writing the archive at `paths` replaces, where it really
/// is.
PairPaths PairOf(const ArchivePaths& paths);

/// Takes the locks of the folders the archives (nullptr: none) are really
/// in, for the rest of the run (io/folder_lock.h), so that no other run
/// reads or writes them meanwhile; in one order whatever the order given,
/// so that two runs that each read one archive and write the other cannot
/// wait on each other. Returns false after printing one "ERROR: " line when
/// another run holds one too long.
bool LockArchives(const ArchivePaths* first, const ArchivePaths* second);

/// An archive as loaded: the chunks, and the files' bytes, which a rewrite
/// of the pair needs to keep what it replaces.
struct LoadedArchive {
  ArchivePaths paths;
  AudioArchive archive;
  ArchiveFiles files;
};

/// Loads the archive at `paths`, first settling a write of it that was
/// stopped, and checks it whole: the header, the sections, every song
/// chunk. Without markers only `pick` naming a chunk lets it load. Returns
/// 0, or -1 after printing one "ERROR: " line.
int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded);

/// Where a song read out of an archive was found.
struct ArchiveSong {
  size_t chunk = 0;     // its chunk
  std::string tagName;  // its tag's name, "" without one
};

/// Reads the song `pick` names from the archive at `paths` into `song`, at
/// the archive's rate, and tells where it was found. Returns 0, or -1 after
/// printing one "ERROR: " line.
int LoadArchiveSong(Song& song, const SongPick& pick, const ArchivePaths& paths,
                    ArchiveSong& found);

/// Writes `archive` to the files at `paths`, which now hold `old` (empty
/// for new files), in its kind's form. A kind this tool does not write
/// (its row has no `pack`) is refused. Returns 0, or -1 after printing one
/// "ERROR: " line.
int WriteArchive(const AudioArchive& archive, const ArchivePaths& paths,
                 const ArchiveFiles& old);

/// Whether the header of the pair at `paths`, to be written, is its own: no
/// other data file beside it (its name in another case) pairs with that
/// header now or would once the pair is written. Prints one "ERROR: " line
/// when not.
bool CheckHeadIsOwn(const ArchivePaths& paths);

/// Whether `written`, a file that writing `output` replaces, is none of the
/// files of the archive `in`. Prints one "ERROR: " line when not.
bool CheckNotInArchive(const std::string& written, const std::string& output,
                       const ArchivePaths& in);

/// Whether the files of the pair at `paths`, to be written, are apart: its
/// header is not its data, and none of them is a file of the archive `in`
/// (nullptr: none) unless both are the one archive, data and header alike.
/// Prints one "ERROR: " line when not.
bool CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out);

/// The "ERROR: " line for an output of a kind this tool does not write.
void RefuseUnwrittenKind(const ArchivePaths& paths);

#endif  // QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
