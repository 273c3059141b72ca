#ifndef QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
#define QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_

// The removal engine: the removal passes of kRemovalSteps, in the table's
// order, in one forward walk over the song. The song is taken a tile at a
// time, and each pass walks the tile right behind the one before it while it
// is still in the cache, so that the song is read from memory and written
// back once instead of once a pass, and a song read from a file in blocks
// need never be whole in memory. A step that is off hands its input on as it
// is. The passes' own walks do the work, so the result, to the byte, and
// each pass's count are those of the passes that are on, run in turn. Being
// made of the other passes, this is the one pass that includes them.
//
// Every run removes through this table: a step added to it runs in every
// run, whole or streamed, once its row is written, and the code does not
// compile until it is (the enum, the table and the counts are all sized by
// kRemovalStepCount).

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "song/song.h"

/// The removal steps, in the order they run. Overwrites go before repeats:
/// once a value overwritten within its instant is gone, the write after it
/// may repeat what the register already holds.
enum RemovalStepId {
  kRemoveFirstVoice,
  kRemoveDummy,
  kRemoveRedundant,
  kRemovalStepCount,
};

/// Which steps a run takes, indexed by RemovalStepId.
using RemovalSet = std::bitset<kRemovalStepCount>;
/// The bytes each step removed, indexed by RemovalStepId; 0 for a step that
/// is off.
using RemovedBytes = std::array<size_t, kRemovalStepCount>;

/// The walks of every step, each in the state it stopped in.
struct RemovalWalks {
  FirstVoiceWalk first;
  DummyWalk dummy;
  RedundantWalk redundant;
};

/// A removal pass as the engine runs it.
struct RemovalStep {
  RemovalStepId id;              // the row's own index
  const char* name;              // the pass, as its report line names it
  size_t (*remove)(Song& song);  // the pass over a whole song, on its own
  // The most Commands the walk holds back at the end of a tile.
  size_t mostHeldCommands;
  // Starts the step's walk writing at `out`.
  void (*start)(RemovalWalks& walks, uint8_t* out);
  // Walks the next Commands of the song, [in, end); `songEnds` with its last.
  void (*walk)(RemovalWalks& walks, const uint8_t* in, const uint8_t* end,
               bool songEnds);
  // Where the walk writes next.
  uint8_t* (*written)(const RemovalWalks& walks);
  // The end of what the walk has written for good and may hand on.
  uint8_t* (*final)(const RemovalWalks& walks, bool songEnds);
  // The walk's output has moved `by` bytes towards the front of its array.
  void (*moved)(RemovalWalks& walks, ptrdiff_t by);
};

/// Every step, indexed by RemovalStepId (the table is in the .cc, where the
/// compiler checks it has exactly one row for each).
extern const RemovalStep kRemovalSteps[];

/// Every step on: the default run.
inline RemovalSet AllRemovals() { return RemovalSet().set(); }

/// Commands in a tile: 64 KiB, well inside the cache of a core.
constexpr size_t kRemovalTileCommands = 16384;

/// The walks over a song given a tile at a time. Each step that is on writes
/// into an array of its own, which the next reads; what a step cannot yet
/// hand on (the last kept Command, which may take a later wait, and a cycle
/// not read to its end) stays at the front of its array for the next tile.
struct RemovalStream {
  RemovalSet steps;
  size_t tileBytes = 0;
  RemovalWalks walks;
  std::array<std::vector<uint8_t>, kRemovalStepCount> output;
  // The end of what each step handed on last time.
  std::array<uint8_t*, kRemovalStepCount> handedOn{};
  // Bytes given to each step in all, and at the end the bytes handed on.
  std::array<uint64_t, kRemovalStepCount + 1> read{};
};

/// A stream of `steps` that takes tiles of up to `tileCommands` (at least
/// 1) Commands. Throws std::bad_alloc when its arrays cannot be had.
void StartRemovalStream(RemovalStream& stream, const RemovalSet& steps,
                        size_t tileCommands = kRemovalTileCommands);

/// Where the engine hands the result on, a piece at a time.
using ResultSink = std::function<void(const uint8_t* data, size_t size)>;

/// Walks the `size` bytes at `data`, whole Commands of any number, the next
/// of the song (`songEnds` with its last), a tile at a time, and hands each
/// tile's result to `put`. The one loop over tiles: every run, whole or
/// streamed, removes through it.
void FeedRemovalBlock(RemovalStream& stream, const uint8_t* data, size_t size,
                      bool songEnds, const ResultSink& put);

/// What each step removed, once the song has ended.
RemovedBytes StreamRemoved(const RemovalStream& stream);

/// Whether the first-voice step dropped a Command that starts a note
/// (KeysFirstChannel): the song played on the first channel, and no longer
/// does.
bool DroppedFirstChannelNote(const RemovalStream& stream);

/// Rewrites `song` in place exactly as the passes of `steps` in turn would,
/// and returns what each removed. `tileCommands` (at least 1) changes only
/// the speed. Sets `*droppedNote`, when given, as DroppedFirstChannelNote.
RemovedBytes RemoveInOneWalk(Song& song,
                             const RemovalSet& steps = AllRemovals(),
                             size_t tileCommands = kRemovalTileCommands,
                             bool* droppedNote = nullptr);

#endif  // QUILLBARROW_PASSES_REMOVE_IN_ONE_WALK_H_
