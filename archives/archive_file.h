#ifndef QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
#define QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_

// Audio archives on disk: which paths are one, loading them, and writing
// them back. The kinds are told apart by the files beside the path, tried in
// the order of kArchiveKinds (archive_kind.h), whose names match without
// regard to case as real copies vary (but where data files differ only in
// case, each takes only the files named in its own case):
//   AUDIOT.ext beside AUDIOHED.ext               the pair (audio_archive.h)
//   AUDIO.ext beside AUDIOHHD.ext, AUDIODCT.ext  packed (packed_archive.h)
// Nothing here prints: each failure comes back as an ArchiveProblem that
// names the file at fault, for the driver's one "ERROR: " line.

#include <string>
#include <vector>

#include "archives/archive_kind.h"
#include "archives/audio_archive.h"
#include "io/file_failure.h"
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

/// What went wrong with an archive on disk: an error of its bytes or its
/// files (`status`, about the archive at `paths` and the files below), a
/// file of it that could not be read or written (`file`), or the memory to
/// read it running out. The driver reports it (cli/report.h).
struct ArchiveProblem {
  ArchiveStatus status;
  ArchivePaths paths;
  std::string other;         // another file `status` names: the one missing,
                             // the other data file, the one written
  std::string sameAs;        // the archive's file that `other` is
  std::string output;        // the output whose writing writes `other`
  std::string picked;        // the name "/song" gave
  std::string songs;         // the songs it may pick: "3 GETTHEM, 7 POW"
  FileError file;
  PairReport pair;           // the recovery or the replacement of its files
  bool outOfMemory = false;  // while reading the archive at `paths`
};

/// Whether `path` is named as an archive's data file is (AUDIOT.ext, or
/// AUDIO.ext with a head or dictionary beside it), and where its other files
/// are or would be. Looks at the folder only, and not even that when `near`,
/// an archive found before, lies in the same folder: its listing is taken.
bool FindArchive(const char* path, ArchivePaths& paths,
                 const ArchivePaths* near = nullptr);

/// Whether `path` is named as the header (or, packed, the head) or the
/// dictionary of an archive whose data file is beside it: that part's name,
/// "header" or "dictionary", with the archive's files in `paths`; else
/// nullptr. Looks at the folder only.
const char* FindArchiveOfPart(const char* path, ArchivePaths& paths);

/// Takes the locks of the folders the archives (nullptr: none) are really
/// in, for the rest of the run (io/folder_lock.h), so that no other run
/// reads or writes them meanwhile; in one order whatever the order given,
/// so that two runs that each read one archive and write the other cannot
/// wait on each other. Returns false with `problem` saying which archive
/// another run holds too long (kArchiveBusy).
bool LockArchives(const ArchivePaths* first, const ArchivePaths* second,
                  ArchiveProblem& problem);

/// An archive as loaded: the chunks, and the files' bytes, which a rewrite
/// needs to keep what it replaces (and a packed one to code it back).
struct LoadedArchive {
  ArchivePaths paths;
  AudioArchive archive;
  ArchiveFiles files;
};

/// Loads the archive at `paths`, first settling a write of it that was
/// stopped, and checks it whole: the header, the sections, every song
/// chunk. Without markers only `pick` naming a chunk lets it load. Returns
/// 0, or -1 with `problem` saying why.
int LoadArchive(const ArchivePaths& paths, const SongPick& pick,
                LoadedArchive& loaded, ArchiveProblem& problem);

/// A tag's name as it is shown: its bytes come from the archive, so any
/// that is not printable ASCII shows as '?'.
std::string PrintableTagName(const std::string& name);

/// The chunk `pick` names in `loaded` (by number, chunk or name). Returns
/// false with `problem` saying why; for a name that names no song, or more
/// than one, it lists the songs by number and name.
bool PickChunk(const LoadedArchive& loaded, const SongPick& pick,
               size_t& chunk, ArchiveProblem& problem);

/// Where a song read out of an archive was found.
struct ArchiveSong {
  size_t number = 0;             // its song number
  SongSlot slot;                 // its chunk, and what follows its Commands
  std::vector<uint8_t> trailer;  // the bytes after them (SongTrailer)
};

/// Reads the song `pick` names from the archive at `paths` into `song`, at
/// the archive's rate, and tells where it was found. Returns 0, or -1 with
/// why in `problem`, when given.
int LoadArchiveSong(Song& song, const SongPick& pick, const ArchivePaths& paths,
                    ArchiveSong& found, ArchiveProblem* problem = nullptr);

/// The files `archive` is written as, in its kind's form: for a packed
/// archive coded from `base`, the archive whose chunks it holds, some
/// changed (packed_archive.h). Returns false with `problem` saying why.
bool BuildArchiveFiles(const AudioArchive& archive, const LoadedArchive& base,
                       ArchiveFiles& files, ArchiveProblem& problem);

/// Replaces the files of the archive at `paths`, which now hold `old`
/// (empty for a new archive), with `fresh`, all together or not at all
/// (pair_replacement.h). Returns 0, or -1 with `problem` saying why.
int ReplaceArchiveFiles(const ArchivePaths& paths, const ArchiveFiles& old,
                        const ArchiveFiles& fresh, ArchiveProblem& problem);

/// The paths the replacement of the archive at `paths` and its journal
/// take: where the archive really is (ArchivePaths::located).
PairPaths ReplacedPaths(const ArchivePaths& paths);

/// Whether the header of the pair at `paths`, to be written, is its own: no
/// other data file beside it (its name in another case) pairs with that
/// header now or would once the pair is written. When not, `problem` says
/// which.
bool CheckHeadIsOwn(const ArchivePaths& paths, ArchiveProblem& problem);

/// Whether `written`, a file that writing `output` replaces, is none of the
/// files of the archive `in`. When not, `problem` says which it is.
bool CheckNotInArchive(const std::string& written, const std::string& output,
                       const ArchivePaths& in, ArchiveProblem& problem);

/// Whether the files of the pair at `paths`, to be written, are apart: its
/// header is not its data, and none of them is a file of the archive `in`
/// (nullptr: none) unless both are the one archive, data and header alike.
/// When not, `problem` says which.
bool CheckFilesApart(const ArchivePaths* in, const ArchivePaths& out,
                     ArchiveProblem& problem);

/// The refusal of an output whose kind's head the unmodified game reads
/// from its executable, written without "/external".
ArchiveProblem HeadInExecutableRefusal(const ArchivePaths& paths);

#endif  // QUILLBARROW_ARCHIVES_ARCHIVE_FILE_H_
