#ifndef QUILLBARROW_FILES_SONG_FILE_H_
#define QUILLBARROW_FILES_SONG_FILE_H_

// Loading and saving songs in every file form. The forms themselves live in
// one file each (plain.h, chunk.h, zrt.h, and the captures that are only
// read: dro.h, raw_capture.h, vgm.h, vgz.h, and MIDI files: midi_import.h);
// the table in song_file.cc is the one place that tells them apart, in the
// order written there. Nothing here prints: a failure comes back as a
// SongProblem, which names the file and the form, for the driver's one
// "ERROR: " line. A path named as an audio archive's
// data is told apart by its name and the files beside it before its bytes
// are read (archive_file.h), and read as the song the ask picks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archives/archive_file.h"
#include "archives/audio_archive.h"
#include "captures/capture.h"
#include "captures/dro.h"
#include "forms/file_form.h"
#include "io/byte_source.h"
#include "io/file_failure.h"
#include "midi/midi_import.h"
#include "song/song.h"

/// What reading a file is asked for beyond its bytes.
struct SongAsk {
  uint16_t importRate = kDefaultImportRate;  // the rate a capture is timed at
  SongPick pick;  // the song to read when the file is an archive
  bool firstVoice = false;  // a MIDI file may play on the first channel
  const InstrumentBank* bank = nullptr;  // its instruments; nullptr: built in
};

/// What reading a file found beside the Commands.
struct SongRead {
  SongFormat found = FormatPlain;  // the form to write when no option names one
  bool imported = false;           // the file was a capture
  CaptureReport capture;           // what the import found, when imported
  DroReport dro;                   // and what only a DRO capture finds
  MidiReport midi;                 // and what only a MIDI file finds
  bool fromArchive = false;        // the song was an audio archive's
  size_t number = 0;               // its song number, when fromArchive
  SongSlot slot;                   // its chunk and tag, when fromArchive
  std::vector<uint8_t> trailer;    // what followed its Commands there
};

/// What went wrong loading or writing a song: an error of its form or its
/// file (`status`, naming `path` and the form `form`), a file that could not
/// be opened, read, created or written (`file`), or the archive the song was
/// to come from (`archive`). The driver reports it (cli/report.h).
struct SongProblem {
  FormStatus status;
  std::string path;
  const char* form = "";
  FileError file;
  ArchiveProblem archive;
};

/// How `format` is named in the line that reports the write: "plain IMF
/// data", "AUDIOT chunk" or "ZRT file". FormatAuto must have been resolved.
const char* FormatName(SongFormat format);

/// Turns the file content `file` into the song's Commands, a capture timed at
/// ask.importRate, and fills `read`. On failure the song is untouched.
FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongRead& read,
                      const SongAsk& ask = SongAsk{});

/// The bytes at the start of a file that decide its form; no form looks
/// further.
constexpr size_t kFormTestBytes = 170;

/// Whether a file that starts with the `size` bytes at `data`, at least its
/// first kFormTestBytes or, with `whole`, all of it, is read as plain IMF
/// data. A file that starts with the gzip magic never is.
bool IsPlainData(const uint8_t* data, size_t size, bool whole);

/// The bytes at the start of a file that tell whether it holds something
/// other than a song (GuardedContent).
constexpr size_t kGuardTestBytes = 12;

/// What a file that starts with the `size` bytes at `data` holds when it is
/// no song but something a slip of the command line must not write over: "a
/// DRO capture", "a RAW capture", "a VGM file", "a MIDI file" or "a gzip
/// stream", known by their magic bytes; nullptr for anything else.
const char* GuardedContent(const uint8_t* data, size_t size);

/// Opens the input at `path`, whatever kind of file it is, once: a pipe or a
/// FIFO gives its bytes to one opening only. Returns false with why in
/// `error`, when given.
bool OpenInput(ByteSource& source, const char* path,
               FileError* error = nullptr);

/// What is read at most from an input that is not a regular file (a pipe,
/// a FIFO, a device), which could go on for ever: far beyond any real song
/// or capture. A regular file is read whole, whatever its size.
constexpr size_t kMaxUnsizedInput = size_t{256} << 20;

/// Reads `source`, the file at `path`, into `song` as DecodeSong does: a
/// regular file from its start, whatever was read from it before; anything
/// else from where it stands, up to kMaxUnsizedInput. Returns 0, or -1 with
/// `problem` saying why. The source stays open.
int LoadSong(Song& song, SongRead& read, ByteSource& source, const char* path,
             const SongAsk& ask, SongProblem& problem);

/// Reads the song ask.pick names out of the audio archive whose files
/// FindArchive found at `paths`, at the archive's rate (NoteArchiveSong); its
/// files are read whole, and any that is not a regular file is refused
/// rather than waited on. Returns 0, or -1 with `problem` saying why.
int LoadFromArchive(Song& song, SongRead& read, const ArchivePaths& paths,
                    const SongAsk& ask, SongProblem& problem);

/// Loads the input at `path` as above, or the song ask.pick names when
/// `path` is an audio archive, known by its name and the files beside it
/// (archive_file.h) before its bytes are read. Returns 0, or -1 with why in
/// `problem`, when given.
int LoadSong(Song& song, SongRead& read, const char* path,
             const SongAsk& ask = SongAsk{}, SongProblem* problem = nullptr);

/// Writes `song` to `path` in `format` (plain, chunk or ZRT), replacing any
/// existing file only when the write has fully succeeded. Returns 0, or -1
/// with why in `problem`, when given; a song too large for its form creates
/// nothing.
int WriteSong(const Song& song, const char* path, SongFormat format,
              SongProblem* problem = nullptr);

/// The same, with `trailer` written after the song (a chunk's tag).
int WriteSong(const Song& song, const char* path, SongFormat format,
              const std::vector<uint8_t>& trailer,
              SongProblem* problem = nullptr);

/// Fills `read` for song `number`, taken out of an archive's slot `slot`,
/// followed there by `trailer`: written by default as the archive holds it,
/// a chunk and its trailer, which adplay plays, or plain when nothing follows
/// the chunk, as adplay refuses a chunk that ends with its Commands.
void NoteArchiveSong(SongRead& read, size_t number, const SongSlot& slot,
                     std::vector<uint8_t> trailer);

/// The bytes WriteSong would write, in `size`, without touching the disk.
/// Returns 0, or -1 with the problem WriteSong would have.
int MeasureSong(const Song& song, const char* path, SongFormat format,
                size_t& size, SongProblem& problem);

#endif  // QUILLBARROW_FILES_SONG_FILE_H_
