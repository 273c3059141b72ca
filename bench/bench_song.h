#ifndef QUILLBARROW_BENCH_BENCH_SONG_H_
#define QUILLBARROW_BENCH_BENCH_SONG_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// A plain song of about `bytes` bytes (a multiple of 4) shaped like game
/// music: runs of zero-delay writes that set instruments again with the
/// values they already hold, frequencies overwritten within one instant,
/// key-off/key-on toggles on all nine channels and short waits. The same
/// `seed` always gives the same song.
std::vector<uint8_t> MakeBenchSong(size_t bytes, uint32_t seed = 1);

/// The same song with a wait of one tick on every Command that had none, so
/// that each Command is a cycle of its own: the worst case for a pass that
/// works cycle by cycle. Same size, same writes.
std::vector<uint8_t> DelayEveryCommand(std::vector<uint8_t> song);

/// A plain song of about `bytes` bytes (a multiple of 4) whose cycles are
/// sized like those of the real songs: about half hold one Command (a key-on
/// or a level), a third two or three (a note), and one in ten sets up whole
/// instruments, up to 40 Commands. Few of its writes are dropped by the
/// removal passes, as in real songs. The same `seed` always gives the same
/// song.
std::vector<uint8_t> MakeRealShapedSong(size_t bytes, uint32_t seed = 1);

/// The Commands of `song` repeated and cut to `bytes` bytes (rounded down to
/// a whole Command); empty when `song` is.
std::vector<uint8_t> RepeatSong(const std::vector<uint8_t>& song, size_t bytes);

#endif  // QUILLBARROW_BENCH_BENCH_SONG_H_
