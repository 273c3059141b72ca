#include "song/song_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "song/chunk.h"
#include "song/file_block.h"
#include "song/output_file.h"
#include "song/plain.h"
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
// names another.
struct ReadForm {
  bool (*recognises)(const uint8_t* data, size_t size);
  FormStatus (*decode)(std::vector<uint8_t>& file, Song& song);
  SongFormat writtenAs;
};

bool RecognisesAnything(const uint8_t*, size_t) { return true; }

// Tried in this order; the first form that recognises the file reads it. A
// form known by its magic comes before the chunk guess, which the bytes of
// any file can pass by chance; plain data takes anything, so it comes last.
const ReadForm kReadForms[] = {
    {HasZrtMagic, DecodeZrt, FormatZrt},
    {IsChunk, DecodeChunk, FormatChunk},
    {RecognisesAnything, DecodePlain, FormatPlain},
};

static_assert(kFormTestBytes >= kChunkTestBytes &&
                  kFormTestBytes >= sizeof kZrtMagic,
              "the bytes that decide a file's form");

const ReadForm& FindReadForm(const uint8_t* data, size_t size) {
  for (const ReadForm& form : kReadForms) {
    if (form.recognises(data, size)) return form;
  }
  std::terminate();  // plain data recognises every file
}

// Every failure a form can report, printed once, with the path where the
// message names one.
void PrintFormError(const FormStatus& status, const char* path) {
  switch (status.error) {
    case FormError::kNone:
      return;
    case FormError::kChunkCutShort:
      std::printf(
          "ERROR: %s is cut short: its chunk length is %llu bytes but only "
          "%llu follow\n",
          path, static_cast<unsigned long long>(status.first),
          static_cast<unsigned long long>(status.second));
      return;
    case FormError::kChunkTooLarge:
      std::printf("ERROR: AUDIOT chunk size exceeds 64k\n");
      return;
    case FormError::kZrtInvalid:
      std::printf("ERROR: %s is not a valid ZRT file\n", path);
      return;
    case FormError::kZrtTooLarge:
      std::printf("ERROR: ZRT size exceeds 64k\n");
      return;
  }
}

// Appends the rest of the file to `bytes`.
bool ReadRemainder(std::FILE* file, std::vector<uint8_t>& bytes) {
  std::unique_ptr<FileBlock> block(new FileBlock);
  size_t got;
  while ((got = std::fread(block->bytes, 1, kFileBlockSize, file)) > 0)
    bytes.insert(bytes.end(), block->bytes, block->bytes + got);
  return !std::ferror(file);
}

// Reads the whole file into `bytes`, sized from the file system when it can
// be, so a large song is read once into an array of exactly its size; a
// file that grows meanwhile, or a pipe, simply makes the array grow. The
// plain and chunk forms keep this array as the song's, so room for one more
// Command is reserved: truncation may grow the song by one.
bool ReadWholeFile(std::FILE* file, std::vector<uint8_t>& bytes) {
  struct stat st;
  size_t expected = 0;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode))
    expected = static_cast<size_t>(st.st_size);
  ReserveSongBytes(bytes, expected + kCommandSize);
  return ReadRemainder(file, bytes);
}

}  // namespace

const char* FormatName(SongFormat format) { return kWrittenForms[format].name; }

SongFormat DetectForm(const uint8_t* data, size_t size) {
  return FindReadForm(data, size).writtenAs;
}

FormStatus DecodeSong(std::vector<uint8_t>& file, Song& song, SongFormat& found) {
  const ReadForm& form = FindReadForm(file.data(), file.size());
  found = form.writtenAs;
  return form.decode(file, song);
}

bool OpenSongReader(SongReader& reader, const char* path) {
  reader.path = path;
  reader.file = std::fopen(path, "rb");
  if (reader.file == nullptr) return false;
  struct stat st;
  if (fstat(fileno(reader.file), &st) == 0 && S_ISREG(st.st_mode)) return true;
  CloseSongReader(reader);
  return false;
}

long ReadSongBlock(SongReader& reader, uint8_t* data, size_t size) {
  size_t got = std::fread(data, 1, size, reader.file);
  if (got < size && std::ferror(reader.file)) return -1;
  return static_cast<long>(got);
}

void ReportReadFailure(const char* path) {
  std::printf("ERROR: could not read %s\n", path);
}

void CloseSongReader(SongReader& reader) {
  if (reader.file != nullptr) std::fclose(reader.file);
  reader.file = nullptr;
}

int LoadSong(Song& song, SongFormat& found, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::printf("ERROR: could not open %s\n", path);
    return -1;
  }
  int result = -1;
  try {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) {
      ReportReadFailure(path);
    } else {
      FormStatus status = DecodeSong(bytes, song, found);
      PrintFormError(status, path);
      if (status.ok()) result = 0;
    }
  } catch (const std::exception&) {
    // Only allocation can throw here: bad_alloc, or length_error for a file
    // larger than a vector can hold.
    std::printf("ERROR: out of memory while reading %s\n", path);
  }
  std::fclose(file);
  return result;
}

int WriteSong(const Song& song, const char* path, SongFormat format) {
  FileImage image;
  FormStatus status = kWrittenForms[format].encode(song, image);
  if (!status.ok()) {
    PrintFormError(status, path);
    return -1;
  }
  ByteSpan spans[] = {{image.built.data(), image.built.size()},
                      {image.commands, image.commandsSize}};
  return ReplaceFile(path, spans, 2);
}
