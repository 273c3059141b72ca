/*
 * Filters a plain song block by block while its result goes to a replacement output.
 * StartStreamedRun, StreamSong and FinishStreamedRun work in that order on one StreamedRun, each
 * only once the one before has succeeded.
 */
#include "cli/streamed_run.h"

#include <new>

#include "cli/report.h"
#include "files/song_file.h"
#include "io/file_failure.h"

// The first block shows the form of the file.
static_assert(kFileBlockSize >= kFormTestBytes,
              "the first block shows the form");

bool StartStreamedRun(const RunPlan& plan, ByteSource& input,
                      StreamedRun& run) {
  // Tested before the first read: a whole load rewinds only regular files, so bytes taken from a
  // pipe would be lost to it.
  if (!MayStream(plan) || !IsRegularSource(input)) return false;
  run.source = &input;
  PlainBlocks& blocks = run.blocks;
  bool ready = StartPlainBlocks(blocks, input) &&
               IsPlainData(blocks.block->bytes, blocks.filled, blocks.atEnd);
  try {
    if (ready) StartRemovalStream(run.removal, plan.removals);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  // Comes last, so a run that fails an earlier step has created no output.
  return ready && StartReplacement(plan.options.outPath, run.output) ==
                      ReplaceStart::kStarted;
}

bool RemoveInBlocks(PlainBlocks& blocks, RemovalStream& removal,
                    const ResultSink& put) {
  bool last = false;
  while (!last) {
    const uint8_t* data;
    size_t size;
    // Runs at least once, even for an empty song. On failure `put` may already have received part
    // of the result.
    if (!NextPlainBlock(blocks, data, size, last)) return false;
    FeedRemovalBlock(removal, data, size, last, put);
  }
  return true;
}

bool StreamSong(StreamedRun& run, const char* inPath) {
  bool read = RemoveInBlocks(run.blocks, run.removal,
                             [&run](const uint8_t* data, size_t size) {
                               AppendToReplacement(run.output, data, size);
                             });
  // Taken before the source is closed, for the report below.
  FileFailure failure = FailureOf(run.source->error);
  CloseSource(*run.source);
  if (!read) {
    ReportFileError(FileError{FileAction::kRead, inPath, failure});
    AbandonReplacement(run.output);
    return false;
  }
  run.removed = StreamRemoved(run.removal);
  return true;
}

int FinishStreamedRun(StreamedRun& run, const char* outPath) {
  FileError error;
  int result = FinishReplacement(run.output, outPath, &error);
  ReportFileError(error);
  return result;
}
