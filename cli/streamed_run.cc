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

// Reads until the block is full or the file ends.
bool FillBlock(StreamedRun& run) {
  long got = ReadSongBlock(run.reader, run.block->bytes + run.filled,
                           kStreamBlock - run.filled);
  if (got < 0) return false;
  run.atEnd = static_cast<size_t>(got) < kStreamBlock - run.filled;
  run.filled += static_cast<size_t>(got);
  return true;
}

// Walks the `size` bytes at `data`, whole Commands, and writes the result.
void WalkBlock(StreamedRun& run, const uint8_t* data, size_t size,
               bool songEnds) {
  FeedRemovalBlock(run.stream, data, size, songEnds,
                   [&run](const uint8_t* out, size_t outSize) {
                     AppendToReplacement(run.output, out, outSize);
                   });
}

}  // namespace

bool StartStreamedRun(const RunPlan& plan, StreamedRun& run) {
  if (!MayStream(plan)) return false;
  const Options& options = plan.options;
  if (!OpenSongReader(run.reader, options.inPath)) return false;
  run.block.reset(new (std::nothrow) FileBlock);
  bool ready = run.block != nullptr && FillBlock(run) &&
               IsPlainData(run.block->bytes, run.filled, run.atEnd);
  try {
    if (ready) StartRemovalStream(run.stream, plan.removals);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (ready &&
      StartReplacement(options.outPath, run.output) == ReplaceStart::kStarted)
    return true;
  CloseSongReader(run.reader);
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
      ReportReadFailure(run.reader.path);
      CloseSongReader(run.reader);
      AbandonReplacement(run.output);
      return false;
    }
  }
  CloseSongReader(run.reader);
  run.removed = StreamRemoved(run.stream);
  return true;
}

int FinishStreamedRun(StreamedRun& run, const char* outPath) {
  return FinishReplacement(run.output, outPath);
}
