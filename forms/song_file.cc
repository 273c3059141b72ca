#include "forms/song_file.h"

#include <cstdio>
#include <exception>
#include <iterator>

#include "forms/chunk.h"
#include "forms/dro.h"
#include "forms/gzip.h"
#include "forms/plain.h"
#include "forms/raw_capture.h"
#include "forms/vgm.h"
#include "forms/vgz.h"
#include "forms/zrt.h"
#include "io/byte_source.h"
#include "io/output_file.h"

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
// names another. The name goes in the messages of a capture's failures.
struct ReadForm {
  const char* name;
  bool (*recognises)(const uint8_t* data, size_t size);
  FormStatus (*read)(std::vector<uint8_t>& file, Song& song, SongRead& read);
  SongFormat writtenAs;
};

bool RecognisesAnything(const uint8_t*, size_t) { return true; }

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
const ReadForm kReadForms[] = {
    {"ZRT file", HasZrtMagic, ReadSongForm<DecodeZrt>, FormatZrt},
    {"DRO capture", HasDroSignature, ReadCaptureForm<ReadDro>, FormatPlain},
    {"RAW capture", HasRawSignature, ReadCaptureForm<ReadRaw>, FormatPlain},
    {"VGM file", HasVgmSignature, ReadCaptureForm<ReadVgm>, FormatPlain},
    {"compressed VGM file", IsVgz, ReadCaptureForm<ReadVgz>, FormatPlain},
    {"AUDIOT chunk", IsChunk, ReadSongForm<DecodeChunk>, FormatChunk},
    {"plain IMF data", RecognisesAnything, ReadSongForm<DecodePlain>,
     FormatPlain},
};

// What a message is given, after its text.
enum class MessageArgs {
  kNothing,
  kPath,
  kPathAndNumbers,  // the path, then the first and second numbers
  kPathFormAndNumbers,  // the path, the form's name, then all three numbers
};

struct FormErrorMessage {
  FormError error;  // the row's own index, checked below
  const char* text;
  MessageArgs args;
};

// The one message of each FormError, indexed by it; the captures' name the
// form that found them.
constexpr FormErrorMessage kFormErrorMessages[] = {
    {FormError::kNone,
     "", MessageArgs::kNothing},
    {FormError::kChunkCutShort,
     "ERROR: %s is cut short: its chunk length is %llu bytes but only %llu "
     "follow\n",
     MessageArgs::kPathAndNumbers},
    {FormError::kChunkTooLarge,
     "ERROR: AUDIOT chunk size exceeds 64k\n", MessageArgs::kNothing},
    {FormError::kZrtInvalid,
     "ERROR: %s is not a valid ZRT file\n", MessageArgs::kPath},
    {FormError::kZrtTooLarge,
     "ERROR: ZRT size exceeds 64k\n", MessageArgs::kNothing},
    {FormError::kHeaderCutShort,
     "ERROR: %s is cut short: the header of a %s takes %llu bytes but the "
     "file has %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDataPastEnd,
     "ERROR: %s is cut short: the header of this %s puts the end of its data "
     "at byte %llu but the file has %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDataStartPastEnd,
     "ERROR: %s is not a valid %s: its data starts at byte %llu, past its end "
     "at byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kCommandCutShort,
     "ERROR: %s is cut short: the %s's command at byte %llu runs past the end "
     "of its data\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroVersion,
     "ERROR: %s is not a %s this tool knows: its version is %llu.%llu, not "
     "2.0 or 0.1\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroHardware,
     "ERROR: %s is not a valid %s: its hardware type %llu is unknown\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroLayout,
     "ERROR: %s is not a %s this tool can read: its data format is %llu and "
     "its compression %llu, not 0 and 0\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroCodemapTooLong,
     "ERROR: %s is not a valid %s: its codemap has %llu entries, more than "
     "128\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroCodemapIndex,
     "ERROR: %s is not a valid %s: the pair at byte %llu uses codemap entry "
     "%llu of only %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kRawClockCutShort,
     "ERROR: %s is cut short: the %s's clock change at byte %llu has no new "
     "clock\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmDataInHeader,
     "ERROR: %s is not a valid %s: its data offset points into the header, at "
     "byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmCommand,
     "ERROR: %s is not a valid %s: unknown command 0x%02llX at byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmNoOplChip,
     "ERROR: %s has nothing to import: the %s has no YM3812, YM3526 or YMF262 "
     "data\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kGzipBroken,
     "ERROR: %s is a %s whose gzip stream is broken or cut short\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kGzipTooLarge,
     "ERROR: %s is a %s that inflates to more than %llu MiB, far beyond any "
     "real VGM file\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kImportTooLong,
     "ERROR: %s is a %s that lasts more than %llu ticks at %llu Hz, longer "
     "than an IMF song can be measured\n",
     MessageArgs::kPathFormAndNumbers},
};
constexpr bool MessagesInOrder() {
  for (size_t i = 0; i < std::size(kFormErrorMessages); ++i)
    if (kFormErrorMessages[i].error != static_cast<FormError>(i)) return false;
  return true;
}
static_assert(std::size(kFormErrorMessages) ==
                  static_cast<size_t>(FormError::kCount),
              "one message for each FormError");
static_assert(MessagesInOrder(), "each message in the row of its FormError");

// Prints the failure `status` of a form named `name` once, with the path
// where the message names one.
void PrintFormError(const FormStatus& status, const char* path,
                    const char* name) {
  const FormErrorMessage& message =
      kFormErrorMessages[static_cast<size_t>(status.error)];
  // The gzip limit is named in MiB, the unit it is set in.
  auto first = static_cast<unsigned long long>(
      status.error == FormError::kGzipTooLarge ? status.first >> 20
                                               : status.first);
  auto second = static_cast<unsigned long long>(status.second);
  auto third = static_cast<unsigned long long>(status.third);
  switch (message.args) {
    case MessageArgs::kNothing:
      std::printf("%s", message.text);
      return;
    case MessageArgs::kPath:
      std::printf(message.text, path);
      return;
    case MessageArgs::kPathAndNumbers:
      std::printf(message.text, path, first, second);
      return;
    case MessageArgs::kPathFormAndNumbers:
      std::printf(message.text, path, name, first, second, third);
      return;
  }
}

static_assert(kFormTestBytes >= kChunkTestBytes &&
                  kFormTestBytes >= sizeof kZrtMagic &&
                  kFormTestBytes >= sizeof kDroSignature &&
                  kFormTestBytes >= sizeof kRawSignature &&
                  kFormTestBytes >= sizeof kVgmSignature,
              "the bytes that decide a file's form");

const ReadForm& FindReadForm(const uint8_t* data, size_t size) {
  for (const ReadForm& form : kReadForms) {
    if (form.recognises(data, size)) return form;
  }
  std::terminate();  // plain data recognises every file
}

// Reads the whole file into `bytes`, sized from the file system when it can
// be, so a large song is read once into an array of exactly its size; a
// file that grows meanwhile, or a pipe, simply makes the array grow. The
// plain and chunk forms keep this array as the song's, so room for one more
// Command is reserved: truncation may grow the song by one.
bool ReadWholeFile(ByteSource& source, std::vector<uint8_t>& bytes) {
  ReserveSongBytes(bytes, KnownSize(source) + kCommandSize);
  return ReadRest(source, bytes);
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
  // A compressed capture is told by its content, which may lie past the
  // first bytes of the file behind a long gzip header.
  if (!whole && HasGzipMagic(data, size)) return false;
  return FindReadForm(data, size).recognises == RecognisesAnything;
}

void ReportReadFailure(const char* path) {
  std::printf("ERROR: could not read %s\n", path);
}

FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongRead& read) {
  FormStatus status;
  ReadFile(file, song, read, status);
  return status;
}

int LoadSong(Song& song, SongRead& read, const char* path) {
  ByteSource source;
  if (!OpenFileSource(source, path)) {
    std::printf("ERROR: could not open %s\n", path);
    return -1;
  }
  int result = -1;
  try {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source, bytes)) {
      ReportReadFailure(path);
    } else {
      FormStatus status;
      const ReadForm& form = ReadFile(bytes, song, read, status);
      PrintFormError(status, path, form.name);
      if (status.ok()) result = 0;
    }
  } catch (const std::exception&) {
    // Only allocation can throw here: bad_alloc, or length_error for a file
    // larger than a vector can hold.
    std::printf("ERROR: out of memory while reading %s\n", path);
  }
  CloseSource(source);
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
