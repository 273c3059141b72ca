#include "files/song_file.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "archives/archive_file.h"
#include "forms/chunk.h"
#include "captures/dro.h"
#include "captures/gzip.h"
#include "forms/plain.h"
#include "captures/raw_capture.h"
#include "captures/vgm.h"
#include "captures/vgz.h"
#include "forms/zrt.h"
#include "io/byte_source.h"
#include "io/file_failure.h"
#include "io/output_file.h"
#include "midi/smf.h"

namespace {

// The forms a song is written in, indexed by their SongFormat.
struct WrittenForm {
  const char* name;
  FormStatus (*encode)(const Song& song, FileImage& image);
};

const WrittenForm kWrittenForms[] = {
    /* FormatPlain */ {"plain IMF data", EncodePlain},
    /* FormatChunk */ {"AUDIOT chunk", EncodeChunk},
    /* FormatZrt */ {"ZRT file", EncodeZrt},
};
static_assert(sizeof kWrittenForms / sizeof kWrittenForms[0] == FormatAuto,
              "one written form for each SongFormat but FormatAuto");

// The forms a song is read from, and the one it is written in when no option
// names another. The name goes in the messages of a capture's failures, and
// `held` in the one of a gzip file that holds the form.
struct ReadForm {
  const char* name;
  const char* held;
  bool (*recognises)(const uint8_t* data, size_t size);
  FormStatus (*read)(std::vector<uint8_t>& file, Song& song, SongRead& read,
                     const SongAsk& ask);
  SongFormat writtenAs;
};

bool RecognisesAnything(const uint8_t*, size_t) { return true; }

FormStatus ReadGzipForm(std::vector<uint8_t>& file, Song& song,
                        SongRead& read, const SongAsk& ask);

template <FormStatus (*decode)(std::vector<uint8_t>& file, Song& song)>
FormStatus ReadSongForm(std::vector<uint8_t>& file, Song& song, SongRead&,
                        const SongAsk&) {
  return decode(file, song);
}

// A capture reader leaves the song untouched when it fails (its frame,
// capture.h); what only one form finds goes in that form's record.
template <FormStatus (*import)(const uint8_t* data, size_t size, uint16_t rate,
                               Song& song, CaptureReport& report)>
FormStatus ReadCaptureForm(std::vector<uint8_t>& file, Song& song,
                           SongRead& read, const SongAsk& ask) {
  read.imported = true;
  return import(file.data(), file.size(), ask.importRate, song, read.capture);
}

FormStatus ReadDroForm(std::vector<uint8_t>& file, Song& song, SongRead& read,
                       const SongAsk& ask) {
  read.imported = true;
  return ReadDro(file.data(), file.size(), ask.importRate, song, read.capture,
                 read.dro);
}

// A MIDI file is played in the captures' frame, its own record beside.
FormStatus ReadMidiForm(std::vector<uint8_t>& file, Song& song,
                        SongRead& read, const SongAsk& ask) {
  read.imported = true;
  MidiImport how;
  how.rate = ask.importRate;
  how.firstVoice = ask.firstVoice;
  how.bank = ask.bank;
  return ReadMidi(file.data(), file.size(), how, song, read.capture, read.midi);
}

// Tried in this order; the first form that recognises the file reads it. The
// forms known by their magic come before the chunk guess, which the bytes of
// any file can pass by chance; plain data takes anything, so it comes last.
// The captures are imported as plain IMF data.
// A gzip file is only ever a compressed VGM file: the gzip magic would be
// a write to the nonexistent register 0x1F in IMF data.
const ReadForm kReadForms[] = {
    {"ZRT file", "a ZRT file", HasZrtMagic, ReadSongForm<DecodeZrt>, FormatZrt},
    {"DRO capture", "a DRO capture", HasDroSignature, ReadDroForm, FormatPlain},
    {"RAW capture", "a RAW capture", HasRawSignature, ReadCaptureForm<ReadRaw>,
     FormatPlain},
    {"VGM file", "a VGM file", HasVgmSignature, ReadCaptureForm<ReadVgm>,
     FormatPlain},
    {"MIDI file", "a MIDI file", HasMidiSignature, ReadMidiForm, FormatPlain},
    {"compressed VGM file", "another gzip stream", HasGzipMagic, ReadGzipForm,
     FormatPlain},
    {"AUDIOT chunk", "an AUDIOT chunk", IsChunk, ReadSongForm<DecodeChunk>,
     FormatChunk},
    {"plain IMF data", "plain IMF data", RecognisesAnything,
     ReadSongForm<DecodePlain>, FormatPlain},
};
constexpr size_t kReadFormCount = sizeof kReadForms / sizeof kReadForms[0];
constexpr uint64_t kHoldsNothing = kReadFormCount;  // an empty stream

const ReadForm& FindReadForm(const uint8_t* data, size_t size) {
  for (const ReadForm& form : kReadForms) {
    if (form.recognises(data, size)) return form;
  }
  std::terminate();  // plain data recognises every file
}

// The stream's content, when it is no VGM file, is refused with a message
// that says what this table would read it as: the user unpacks it first.
FormStatus ReadGzipForm(std::vector<uint8_t>& file, Song& song,
                        SongRead& read, const SongAsk& ask) {
  read.imported = true;
  std::vector<uint8_t> content;
  FormStatus status = ReadVgzContent(file.data(), file.size(), ask.importRate,
                                     song, read.capture, content);
  if (status.error == FormError::kGzipNotVgm)
    status.first =
        content.empty()
            ? kHoldsNothing
            : &FindReadForm(content.data(), content.size()) - kReadForms;
  return status;
}

static_assert(kFormTestBytes >= kChunkTestBytes &&
                  kFormTestBytes >= sizeof kZrtMagic &&
                  kFormTestBytes >= sizeof kDroSignature &&
                  kFormTestBytes >= sizeof kRawSignature &&
                  kFormTestBytes >= sizeof kVgmSignature &&
                  kFormTestBytes >= kMidiTestBytes,
              "the bytes that decide a file's form");

// The form a failure's message names: for a gzip file that holds no VGM
// file, what it holds instead.
const char* NameInMessage(const FormStatus& status, const ReadForm& form) {
  if (status.error != FormError::kGzipNotVgm) return form.name;
  return status.first < kReadFormCount ? kReadForms[status.first].held
                                       : "nothing";
}

// Reads the whole file into `bytes`, sized from the file system when it can
// be, so a large song is read once into an array of exactly its size; a
// file that grows meanwhile, or a pipe, simply makes the array grow. The
// plain and chunk forms keep this array as the song's, so room for one more
// Command is reserved: truncation may grow the song by one.
ReadEnd ReadWholeSource(ByteSource& source, std::vector<uint8_t>& bytes) {
  bool regular = IsRegularSource(source);
  if (regular && !RewindSource(source)) return ReadEnd::kFailed;
  ReserveSongBytes(bytes, KnownSize(source) + kCommandSize);
  return ReadRest(source, bytes,
                  regular ? std::numeric_limits<size_t>::max()
                          : kMaxUnsizedInput);
}

// Reads `file` with the first form that recognises it, and returns that form.
const ReadForm& ReadInFoundForm(std::vector<uint8_t>& file, Song& song,
                                SongRead& read, const SongAsk& ask,
                                FormStatus& status) {
  const ReadForm& form = FindReadForm(file.data(), file.size());
  read.found = form.writtenAs;
  status = form.read(file, song, read, ask);
  return form;
}

// A problem of the file at `path` that `status` says, found by `form`.
void NoteStatus(SongProblem& problem, const char* path,
                const FormStatus& status, const char* form) {
  problem.status = status;
  problem.path = path;
  problem.form = form;
}

// The whole file read, and read in the form that recognises it.
int ReadAndDecode(Song& song, SongRead& read, ByteSource& source,
                  const char* path, const SongAsk& ask, SongProblem& problem) {
  std::vector<uint8_t> bytes;
  switch (ReadWholeSource(source, bytes)) {
    case ReadEnd::kFailed:
      return FailWith(&problem.file, FileAction::kRead, path,
                      FailureOf(source.error));
    case ReadEnd::kTooLong:
      NoteStatus(problem, path,
                 FormStatus{FormError::kEndlessInput, kMaxUnsizedInput}, "");
      return -1;
    case ReadEnd::kWhole:
      break;
  }
  FormStatus status;
  const ReadForm& form = ReadInFoundForm(bytes, song, read, ask, status);
  NoteStatus(problem, path, status, NameInMessage(status, form));
  return status.ok() ? 0 : -1;
}

}  // namespace

const char* FormatName(SongFormat format) { return kWrittenForms[format].name; }

namespace {

// A Standard MIDI File, bare or in a RIFF file of type RMID.
constexpr uint8_t kMidiMagic[] = {'M', 'T', 'h', 'd'};
constexpr uint8_t kRiffMagic[] = {'R', 'I', 'F', 'F'};
constexpr uint8_t kRmidType[] = {'R', 'M', 'I', 'D'};
constexpr size_t kRiffTypeOffset = 8;

bool StartsWith(const uint8_t* data, size_t size, size_t at,
                const uint8_t (&magic)[4]) {
  return size >= at + sizeof magic &&
         std::equal(magic, magic + sizeof magic, data + at);
}

bool HasMidiMagic(const uint8_t* data, size_t size) {
  return StartsWith(data, size, 0, kMidiMagic) ||
         (StartsWith(data, size, 0, kRiffMagic) &&
          StartsWith(data, size, kRiffTypeOffset, kRmidType));
}

struct GuardedKind {
  bool (*recognises)(const uint8_t* data, size_t size);
  const char* held;
};

const GuardedKind kGuardedKinds[] = {
    {HasDroSignature, "a DRO capture"},
    {HasRawSignature, "a RAW capture"},
    {HasVgmSignature, "a VGM file"},
    {HasMidiMagic, "a MIDI file"},
    {HasGzipMagic, "a gzip stream"},
};

}  // namespace

const char* GuardedContent(const uint8_t* data, size_t size) {
  for (const GuardedKind& kind : kGuardedKinds)
    if (kind.recognises(data, size)) return kind.held;
  return nullptr;
}

void NoteArchiveSong(SongRead& read, size_t number, const SongSlot& slot,
                     std::vector<uint8_t> trailer) {
  // adplay refuses a chunk that ends with its Commands: a song with nothing
  // after its chunk (Keen's) is written plain.
  read.found = trailer.empty() ? FormatPlain : FormatChunk;
  read.fromArchive = true;
  read.number = number;
  read.slot = slot;
  read.trailer = std::move(trailer);
}

bool IsPlainData(const uint8_t* data, size_t size, bool whole) {
  // A gzip file is a compressed capture by its magic alone, whether the
  // file is whole or not.
  if (!whole && HasGzipMagic(data, size)) return false;
  return FindReadForm(data, size).recognises == RecognisesAnything;
}

bool OpenInput(ByteSource& source, const char* path, FileError* error) {
  source = ByteSource{};
  if (OpenFileSource(source, path)) return true;
  FailWith(error, FileAction::kOpen, path, FailureOf(source.error));
  return false;
}

FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongRead& read,
                      const SongAsk& ask) {
  FormStatus status;
  ReadInFoundForm(file, song, read, ask, status);
  return status;
}

int LoadSong(Song& song, SongRead& read, ByteSource& source, const char* path,
             const SongAsk& ask, SongProblem& problem) {
  problem = SongProblem{};
  try {
    return ReadAndDecode(song, read, source, path, ask, problem);
  } catch (const std::exception&) {
    // Only allocation can throw here: bad_alloc, or length_error for a file
    // larger than a vector can hold.
    problem = SongProblem{};
    NoteStatus(problem, path, FormStatus{FormError::kOutOfMemoryReading}, "");
    return -1;
  }
}

int LoadFromArchive(Song& song, SongRead& read, const ArchivePaths& paths,
                    const SongAsk& ask, SongProblem& problem) {
  problem = SongProblem{};
  ArchiveSong found;
  if (LoadArchiveSong(song, ask.pick, paths, found, &problem.archive) != 0)
    return -1;
  NoteArchiveSong(read, found.number, found.slot, std::move(found.trailer));
  return 0;
}

int LoadSong(Song& song, SongRead& read, const char* path, const SongAsk& ask,
             SongProblem* problem) {
  SongProblem unsaid;
  SongProblem& why = problem != nullptr ? *problem : unsaid;
  // An archive is known by its name and the files beside it, not its
  // bytes, and read from its files as a whole.
  ArchivePaths archive;
  if (FindArchive(path, archive))
    return LoadFromArchive(song, read, archive, ask, why);
  ByteSource source;
  why = SongProblem{};
  if (!OpenInput(source, path, &why.file)) return -1;
  int result = LoadSong(song, read, source, path, ask, why);
  CloseSource(source);
  return result;
}

namespace {

// The file `song` is written as in `format`; notes the form's error.
bool EncodeSongFile(const Song& song, const char* path, SongFormat format,
                    FileImage& image, SongProblem& why) {
  FormStatus status = kWrittenForms[format].encode(song, image);
  if (!status.ok()) NoteStatus(why, path, status, kWrittenForms[format].name);
  return status.ok();
}

}  // namespace

int MeasureSong(const Song& song, const char* path, SongFormat format,
                size_t& size, SongProblem& problem) {
  problem = SongProblem{};
  FileImage image;
  if (!EncodeSongFile(song, path, format, image, problem)) return -1;
  size = image.built.size() + image.commandsSize;
  return 0;
}

int WriteSong(const Song& song, const char* path, SongFormat format,
              SongProblem* problem) {
  return WriteSong(song, path, format, {}, problem);
}

int WriteSong(const Song& song, const char* path, SongFormat format,
              const std::vector<uint8_t>& trailer, SongProblem* problem) {
  SongProblem unsaid;
  SongProblem& why = problem != nullptr ? *problem : unsaid;
  why = SongProblem{};
  FileImage image;
  if (!EncodeSongFile(song, path, format, image, why)) return -1;
  ByteSpan spans[] = {{image.built.data(), image.built.size()},
                      {image.commands, image.commandsSize},
                      {trailer.data(), trailer.size()}};
  return ReplaceFile(path, spans, 3, &why.file);
}
