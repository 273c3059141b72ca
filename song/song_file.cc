#include "song/song_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "song/chunk.h"
#include "song/dro.h"
#include "io/printable_path.h"
#include "song/file_block.h"
#include "song/gzip.h"
#include "song/output_file.h"
#include "song/plain.h"
#include "song/raw_capture.h"
#include "song/vgm.h"
#include "song/vgz.h"
#include "song/zrt.h"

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
  FormStatus (*read)(std::vector<uint8_t>& file, Song& song, SongRead& read);
  SongFormat writtenAs;
};

bool RecognisesAnything(const uint8_t*, size_t) { return true; }

FormStatus ReadGzipForm(std::vector<uint8_t>& file, Song& song,
                        SongRead& read);

template <FormStatus (*decode)(std::vector<uint8_t>& file, Song& song)>
FormStatus ReadSongForm(std::vector<uint8_t>& file, Song& song, SongRead&) {
  return decode(file, song);
}

// A capture is read into a song of its own, so that a failure leaves the
// caller's untouched.
template <FormStatus (*import)(const uint8_t* data, size_t size, uint16_t rate,
                               Song& song, CaptureReport& report)>
FormStatus ReadCaptureForm(std::vector<uint8_t>& file, Song& song,
                           SongRead& read) {
  read.imported = true;
  Song imported;
  FormStatus status =
      import(file.data(), file.size(), read.importRate, imported, read.capture);
  if (status.ok()) song = std::move(imported);
  return status;
}

// Tried in this order; the first form that recognises the file reads it. The
// forms known by their magic come before the chunk guess, which the bytes of
// any file can pass by chance; plain data takes anything, so it comes last.
// The captures are imported as plain IMF data.
// A gzip file is only ever a compressed VGM file: the gzip magic would be
// a write to the nonexistent register 0x1F in IMF data.
const ReadForm kReadForms[] = {
    {"ZRT file", "a ZRT file", HasZrtMagic, ReadSongForm<DecodeZrt>,
     FormatZrt},
    {"DRO capture", "a DRO capture", HasDroSignature, ReadCaptureForm<ReadDro>,
     FormatPlain},
    {"RAW capture", "a RAW capture", HasRawSignature, ReadCaptureForm<ReadRaw>,
     FormatPlain},
    {"VGM file", "a VGM file", HasVgmSignature, ReadCaptureForm<ReadVgm>,
     FormatPlain},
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
                        SongRead& read) {
  read.imported = true;
  Song imported;
  std::vector<uint8_t> content;
  FormStatus status = ReadVgzContent(file.data(), file.size(), read.importRate,
                                     imported, read.capture, content);
  if (status.error == FormError::kGzipNotVgm)
    status.first = content.empty()
                       ? kHoldsNothing
                       : &FindReadForm(content.data(), content.size()) -
                             kReadForms;
  if (status.ok()) song = std::move(imported);
  return status;
}

// The message of each failure of a capture. Each takes, in this order, the
// path, the form's name and the numbers of the failure, as many as it needs.
const char* CaptureMessage(FormError error) {
  switch (error) {
    case FormError::kNone:
    case FormError::kChunkCutShort:
    case FormError::kChunkTooLarge:
    case FormError::kZrtInvalid:
    case FormError::kZrtTooLarge:
      // PrintFormError prints these itself; a format that takes the same
      // arguments as the others keeps a call by mistake harmless.
      return "ERROR: %s: %s\n";
    case FormError::kHeaderCutShort:
      return "ERROR: %s is cut short: the header of a %s takes %llu bytes but "
             "the file has %llu\n";
    case FormError::kDataPastEnd:
      return "ERROR: %s is cut short: the header of this %s puts the end of "
             "its data at byte %llu but the file has %llu\n";
    case FormError::kDataStartPastEnd:
      return "ERROR: %s is not a valid %s: its data starts at byte %llu, past "
             "its end at byte %llu\n";
    case FormError::kCommandCutShort:
      return "ERROR: %s is cut short: the %s's command at byte %llu runs past "
             "the end of its data\n";
    case FormError::kDroVersion:
      return "ERROR: %s is not a %s this tool knows: its version is %llu.%llu, "
             "not 2.0 or 0.1\n";
    case FormError::kDroHardware:
      return "ERROR: %s is not a valid %s: its hardware type %llu is unknown\n";
    case FormError::kDroLayout:
      return "ERROR: %s is not a %s this tool can read: its data format is "
             "%llu and its compression %llu, not 0 and 0\n";
    case FormError::kDroCodemapTooLong:
      return "ERROR: %s is not a valid %s: its codemap has %llu entries, more "
             "than 128\n";
    case FormError::kDroCodemapIndex:
      return "ERROR: %s is not a valid %s: the pair at byte %llu uses codemap "
             "entry %llu of only %llu\n";
    case FormError::kRawClockCutShort:
      return "ERROR: %s is cut short: the %s's clock change at byte %llu has "
             "no new clock\n";
    case FormError::kVgmDataInHeader:
      return "ERROR: %s is not a valid %s: its data offset points into the "
             "header, at byte %llu\n";
    case FormError::kVgmCommand:
      return "ERROR: %s is not a valid %s: unknown command 0x%02llX at byte "
             "%llu\n";
    case FormError::kVgmNoOplChip:
      return "ERROR: %s has nothing to import: the %s has no YM3812, YM3526 "
             "or YMF262 data\n";
    case FormError::kGzipBroken:
      return "ERROR: %s is a %s whose gzip stream is broken or cut short\n";
    case FormError::kGzipNotVgm:  // PrintFormError prints it itself
      return "ERROR: %s: %s\n";
    case FormError::kGzipTooLarge:
      return "ERROR: %s is a %s that inflates to more than %llu MiB, far "
             "beyond any real VGM file\n";
    case FormError::kImportTooLong:
      return "ERROR: %s is a %s that lasts more than %llu ticks at %llu Hz, "
             "longer than an IMF song can be measured\n";
  }
  return "ERROR: %s: %s\n";
}

void PrintCaptureError(const FormStatus& status, const char* path,
                       const char* name) {
  // The gzip limit is named in MiB, the unit it is set in.
  uint64_t first = status.error == FormError::kGzipTooLarge ? status.first >> 20
                                                            : status.first;
  std::printf(CaptureMessage(status.error), path, name,
              static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(status.second),
              static_cast<unsigned long long>(status.third));
}

static_assert(kFormTestBytes >= kChunkTestBytes &&
                  kFormTestBytes >= sizeof kZrtMagic &&
                  kFormTestBytes >= sizeof kDroSignature &&
                  kFormTestBytes >= sizeof kRawSignature &&
                  kFormTestBytes >= sizeof kVgmSignature,
              "the bytes that decide a file's form");

// Every failure a form can report, printed once, with the path where the
// message names one; `name` is the form's.
void PrintFormError(const FormStatus& status, const char* path,
                    const char* name) {
  std::string printable = PrintablePath(path);
  const char* shown = printable.c_str();
  switch (status.error) {
    case FormError::kNone:
      return;
    case FormError::kChunkCutShort:
      std::printf(
          "ERROR: %s is cut short: its chunk length is %llu bytes but only "
          "%llu follow\n",
          shown, static_cast<unsigned long long>(status.first),
          static_cast<unsigned long long>(status.second));
      return;
    case FormError::kChunkTooLarge:
      std::printf("ERROR: AUDIOT chunk size exceeds 64k\n");
      return;
    case FormError::kZrtInvalid:
      std::printf("ERROR: %s is not a valid ZRT file\n", shown);
      return;
    case FormError::kZrtTooLarge:
      std::printf("ERROR: ZRT size exceeds 64k\n");
      return;
    case FormError::kGzipNotVgm:
      std::printf(
          "ERROR: %s is a gzip file that holds %s, not a VGM file: unpack it "
          "with gunzip first\n",
          shown,
          status.first < kReadFormCount ? kReadForms[status.first].held
                                        : "nothing");
      return;
    case FormError::kHeaderCutShort:
    case FormError::kDataPastEnd:
    case FormError::kDataStartPastEnd:
    case FormError::kCommandCutShort:
    case FormError::kDroVersion:
    case FormError::kDroHardware:
    case FormError::kDroLayout:
    case FormError::kDroCodemapTooLong:
    case FormError::kDroCodemapIndex:
    case FormError::kRawClockCutShort:
    case FormError::kVgmDataInHeader:
    case FormError::kVgmCommand:
    case FormError::kVgmNoOplChip:
    case FormError::kGzipBroken:
    case FormError::kGzipTooLarge:
    case FormError::kImportTooLong:
      PrintCaptureError(status, shown, name);
      return;
  }
}

enum class ReadEnd { kWhole, kFailed, kTooLong };

// Appends the rest of the file to `bytes`, which never grows past `limit`.
ReadEnd ReadRemainder(std::FILE* file, std::vector<uint8_t>& bytes,
                      size_t limit) {
  std::unique_ptr<FileBlock> block(new FileBlock);
  size_t got;
  while ((got = std::fread(block->bytes, 1, kFileBlockSize, file)) > 0) {
    if (got > limit - bytes.size()) return ReadEnd::kTooLong;
    bytes.insert(bytes.end(), block->bytes, block->bytes + got);
  }
  return std::ferror(file) ? ReadEnd::kFailed : ReadEnd::kWhole;
}

// Reads the whole file into `bytes`, sized from the file system when it can
// be, so a large song is read once into an array of exactly its size; a
// file that grows meanwhile simply makes the array grow. A pipe or a device
// is read up to kMaxUnsizedInput. The plain and chunk forms keep this array
// as the song's, so room for one more Command is reserved: truncation may
// grow the song by one.
ReadEnd ReadWholeFile(const SongReader& reader, std::vector<uint8_t>& bytes) {
  struct stat st;
  size_t expected = 0;
  if (reader.regular) {
    if (std::fseek(reader.file, 0, SEEK_SET) != 0) return ReadEnd::kFailed;
    if (fstat(fileno(reader.file), &st) == 0)
      expected = static_cast<size_t>(st.st_size);
  }
  ReserveSongBytes(bytes, expected + kCommandSize);
  return ReadRemainder(reader.file, bytes,
                       reader.regular ? std::numeric_limits<size_t>::max()
                                      : kMaxUnsizedInput);
}

void ReportEndlessInput(const char* path) {
  std::printf(
      "ERROR: %s is not a regular file and goes on past %zu MiB, far beyond "
      "any real song or capture\n",
      PrintablePath(path).c_str(), kMaxUnsizedInput >> 20);
}

// Reads `file` with the first form that recognises it, and returns that form.
const ReadForm& ReadFile(std::vector<uint8_t>& file, Song& song, SongRead& read,
                         FormStatus& status) {
  const ReadForm& form = FindReadForm(file.data(), file.size());
  read.found = form.writtenAs;
  status = form.read(file, song, read);
  return form;
}

}  // namespace

const char* FormatName(SongFormat format) { return kWrittenForms[format].name; }

bool IsPlainData(const uint8_t* data, size_t size, bool whole) {
  // A gzip file is a compressed capture by its magic alone, whether the
  // file is whole or not.
  if (!whole && HasGzipMagic(data, size)) return false;
  return FindReadForm(data, size).recognises == RecognisesAnything;
}

bool OpenSongReader(SongReader& reader, const char* path) {
  reader.path = path;
  reader.file = std::fopen(path, "rb");
  if (reader.file == nullptr) {
    std::printf("ERROR: could not open %s\n", PrintablePath(path).c_str());
    return false;
  }
  struct stat st;
  reader.regular = fstat(fileno(reader.file), &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

long ReadSongBlock(SongReader& reader, uint8_t* data, size_t size) {
  size_t got = std::fread(data, 1, size, reader.file);
  if (got < size && std::ferror(reader.file)) return -1;
  return static_cast<long>(got);
}

void ReportReadFailure(const char* path) {
  std::printf("ERROR: could not read %s\n", PrintablePath(path).c_str());
}

void CloseSongReader(SongReader& reader) {
  if (reader.file != nullptr) std::fclose(reader.file);
  reader.file = nullptr;
}

FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongRead& read) {
  FormStatus status;
  ReadFile(file, song, read, status);
  return status;
}

int LoadSong(Song& song, SongRead& read, SongReader& reader) {
  const char* path = reader.path;
  int result = -1;
  try {
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(reader, bytes)) {
      case ReadEnd::kFailed:
        ReportReadFailure(path);
        break;
      case ReadEnd::kTooLong:
        ReportEndlessInput(path);
        break;
      case ReadEnd::kWhole: {
        FormStatus status;
        const ReadForm& form = ReadFile(bytes, song, read, status);
        PrintFormError(status, path, form.name);
        if (status.ok()) result = 0;
        break;
      }
    }
  } catch (const std::exception&) {
    // Only allocation can throw here: bad_alloc, or length_error for a file
    // larger than a vector can hold.
    std::printf("ERROR: out of memory while reading %s\n",
                PrintablePath(path).c_str());
  }
  return result;
}

int LoadSong(Song& song, SongRead& read, const char* path) {
  SongReader reader;
  if (!OpenSongReader(reader, path)) return -1;
  int result = LoadSong(song, read, reader);
  CloseSongReader(reader);
  return result;
}

int WriteSong(const Song& song, const char* path, SongFormat format) {
  FileImage image;
  FormStatus status = kWrittenForms[format].encode(song, image);
  if (!status.ok()) {
    PrintFormError(status, path, kWrittenForms[format].name);
    return -1;
  }
  ByteSpan spans[] = {{image.built.data(), image.built.size()},
                      {image.commands, image.commandsSize}};
  return ReplaceFile(path, spans, 2);
}
