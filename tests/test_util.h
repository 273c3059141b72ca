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

#endif  // QUILLBARROW_TESTS_TEST_UTIL_H_
