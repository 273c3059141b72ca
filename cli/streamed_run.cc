#include "cli/streamed_run.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The block LoadSong reads through; far more than the bytes that decide a
// file's form, so the first block shows it.
constexpr size_t kStreamBlock = kFileBlockSize;
static_assert(kStreamBlock >= kFormTestBytes, "the first block shows the form");
static_assert(kStreamBlock % kCommandSize == 0, "blocks of whole Commands");

bool IsStreamable(const Options& options) {
  // "/rate" is refused on a song that is no capture, by the loader.
  if (options.fixDro || options.truncate || options.convert ||
      options.importRate != 0)
    return false;
  if (options.format != FormatAuto && options.format != FormatPlain)
    return false;
  bool noneKept = !options.keepFirst && !options.keepDummy &&
                   !options.keepRedundant;
  bool allKept =
      options.keepFirst && options.keepDummy && options.keepRedundant;
  return noneKept || allKept;
}

// Reads until the block is full or the file ends.
bool FillBlock(StreamedRun& run) {
  long got = ReadSongBlock(*run.reader, run.block->bytes + run.filled,
                           kStreamBlock - run.filled);
  if (got < 0) return false;
  run.atEnd = static_cast<size_t>(got) < kStreamBlock - run.filled;
  run.filled += static_cast<size_t>(got);
  return true;
}

// Walks the `size` bytes at `data`, whole Commands, a tile at a time, and
// writes the result.
void WalkBlock(StreamedRun& run, const uint8_t* data, size_t size,
               bool songEnds) {
  if (!run.removes) {
    AppendToReplacement(run.output, data, size);
    return;
  }
  size_t at = 0;
  do {
    size_t tile = std::min(run.stream.tileBytes, size - at);
    const uint8_t* out;
    size_t outSize;
    FeedRemovalStream(run.stream, data + at, tile,
                      songEnds && at + tile == size, out, outSize);
    AppendToReplacement(run.output, out, outSize);
    at += tile;
  } while (at != size);
}

}  // namespace

bool StartStreamedRun(const Options& options, SongReader& input,
                      StreamedRun& run) {
  if (!IsStreamable(options) || !input.regular) return false;
  run.reader = &input;
  run.removes = !options.keepFirst;
  run.block.reset(new (std::nothrow) FileBlock);
  bool ready = run.block != nullptr && FillBlock(run) &&
               IsPlainData(run.block->bytes, run.filled, run.atEnd);
  try {
    if (ready && run.removes)
      StartRemovalStream(run.stream, kRemovalTileCommands);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (ready &&
      StartReplacement(options.outPath, run.output) == ReplaceStart::kStarted)
    return true;
  return false;
}

bool StreamSong(StreamedRun& run) {
  for (;;) {
    // A plain file's last 1 to 3 bytes that make no whole Command are
    // ignored; before the end they wait for the rest of their Command.
    size_t whole = run.filled - run.filled % kCommandSize;
    WalkBlock(run, run.block->bytes, whole, run.atEnd);
    if (run.atEnd) break;
    run.filled -= whole;
    std::memmove(run.block->bytes, run.block->bytes + whole, run.filled);
    if (!FillBlock(run)) {
      ReportReadFailure(run.reader->path);
      CloseSongReader(*run.reader);
      AbandonReplacement(run.output);
      return false;
    }
  }
  CloseSongReader(*run.reader);
  if (run.removes) run.removed = StreamRemoved(run.stream);
  return true;
}

int FinishStreamedRun(StreamedRun& run, const char* outPath) {
  return FinishReplacement(run.output, outPath);
}
