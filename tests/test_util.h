#ifndef QUILLBARROW_TESTS_TEST_UTIL_H_
#define QUILLBARROW_TESTS_TEST_UTIL_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "forms/file_form.h"
#include "passes/remove_in_one_walk.h"
#include "song/song.h"

using Bytes = std::vector<uint8_t>;
using Commands = std::vector<Command>;

/// A song holding `commands` in order, with rate 0.
Song MakeSong(std::initializer_list<Command> commands);
Song MakeSong(const std::vector<Command>& commands);

/// One "reg=20 val=01 delay=5" line per Command, so that a failed comparison
/// shows which Command differs.
std::string DumpSong(const Song& song);

/// The parts one after the other.
template <typename T>
std::vector<T> Join(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const std::vector<T>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

/// `part`, `times` times over.
Bytes Repeat(const Bytes& part, size_t times);

/// The bytes of `commands` as a song holds them.
Bytes CommandBytes(const Commands& commands);

/// Plain IMF data opening with the empty Command, as real plain files do, so
/// that the chunk test cannot take it for a chunk.
Bytes PlainFile(Commands commands);

/// `commands` (bytes of Commands) behind their 16-bit chunk length.
Bytes ChunkFile(const Bytes& commands);

/// A ZRT header for `rate` and the data length of `data`, the data, then
/// `trailer`, which the data length leaves out.
Bytes ZrtFile(uint16_t rate, const Bytes& data, const Bytes& trailer = {});

/// The song read from file content `file`, as the tool reads its input; the
/// form found goes to `found` when given.
Song Decoded(const Bytes& file, SongFormat* found = nullptr);

/// The song as it comes back from a ZRT file: the last wait is not stored.
Song WithoutLastWait(Song song);

/// The file name in `path`, without its folders.
std::string BaseName(const std::string& path);

/// Runs `pass` on a copy of `song` and returns the copy.
template <typename Pass>
Song Applied(Song song, Pass&& pass) {
  std::forward<Pass>(pass)(song);
  return song;
}

/// One row of a removal pass's table: the song before and after the pass,
/// and the bytes the pass must report removed.
struct RemovalCase {
  const char* name;
  std::vector<Command> in;
  std::vector<Command> want;
  size_t removed;
};

/// Runs `pass` on every case, each failure reported under the case's name.
void ExpectRemovalCases(const std::vector<RemovalCase>& cases,
                        size_t (*pass)(Song&));

/// Runs the removal passes of `steps` on `song`, each over the whole song,
/// in the table's order: what the one walk must match. Returns what each
/// removed; 0 for a step that is off.
RemovedBytes RemoveInTurn(Song& song, const RemovalSet& steps);

/// Every set of removal steps: the default run, each step kept alone, all
/// kept.
std::vector<RemovalSet> EverySetOfSteps();

#endif  // QUILLBARROW_TESTS_TEST_UTIL_H_
