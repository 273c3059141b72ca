#ifndef QUILLBARROW_TESTS_TEST_UTIL_H_
#define QUILLBARROW_TESTS_TEST_UTIL_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "song/song.h"

/// A song holding `commands` in order, with rate 0.
Song MakeSong(std::initializer_list<Command> commands);
Song MakeSong(const std::vector<Command>& commands);

/// One "reg=20 val=01 delay=5" line per Command, so that a failed comparison
/// shows which Command differs.
std::string DumpSong(const Song& song);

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

#endif  // QUILLBARROW_TESTS_TEST_UTIL_H_
