#ifndef QUILLBARROW_FORMS_ZRT_H_
#define QUILLBARROW_FORMS_ZRT_H_

// The packed ZRT form: the Commands of one instant are stored as a group of
// register/value pairs followed by one wait byte, and the playback rate is
// kept in the header. All numbers are little-endian.
//
//   0     magic        4 bytes  'Z' 'R' 'T' 0x1A
//   4     rate         u16      playback rate in Hz; 0 stands for 560
//   6     data length  u16      bytes of groups that follow
//   8     groups, back to back, exactly filling the data length
//
// Group:
//   0     count        u8       register writes in the group, 0..255
//   1     delay        u8       ticks to wait after the group
//   2     count pairs of register (u8) and value (u8), in playing order
//
// A group of count n stands for n Commands, the first n - 1 with delay 0 and
// the last with the group's delay. A group of count 0 writes nothing and
// lengthens the wait before the next group, which is how waits above 255 are
// stored: 600 ticks are (n, 255) (0, 255) (0, 90). The wait after the song's
// last group is not stored; its delay byte is 0.
//
// Writing: a group ends with the first Command whose delay is not 0, after
// 255 Commands, or at the end of the song. A song whose data would take
// kMaxZrtDataLength + 1 bytes or more is refused, so a file never reaches
// 64 KiB.
//
// Reading rejects, without touching a byte outside the data:
//   - a file of 4 to 7 bytes that starts with the magic (no whole header);
//   - a file holding fewer bytes after the header than its data length;
//   - a group that runs past the data length (also a lone trailing byte).
// Bytes after the data are ignored. Any data length the groups fill exactly
// is accepted. Waits are never cut: where a count-0 group cannot lengthen
// the last Command without passing kMaxDelay, or comes before any Command,
// it becomes a filler Command carrying its delay. Count-0 groups after the
// last group with Commands have no Command to wait after and are dropped.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/file_form.h"
#include "song/song.h"

constexpr uint8_t kZrtMagic[4] = {'Z', 'R', 'T', 0x1A};
constexpr size_t kZrtRateOffset = 4;
constexpr size_t kZrtLengthOffset = 6;
constexpr size_t kZrtHeaderSize = 8;
constexpr size_t kZrtGroupHeaderSize = 2;
constexpr size_t kZrtPairSize = 2;
constexpr size_t kMaxZrtGroupCount = 255;
constexpr uint32_t kMaxZrtGroupDelay = 255;
constexpr size_t kMaxZrtDataLength = 65527;  // header + data stay below 64 KiB
constexpr uint16_t kDefaultZrtRate = 560;

/// Whether the file content `data` of `size` bytes starts with the ZRT magic.
inline bool HasZrtMagic(const uint8_t* data, size_t size) {
  return size >= sizeof kZrtMagic && data[0] == kZrtMagic[0] &&
         data[1] == kZrtMagic[1] && data[2] == kZrtMagic[2] &&
         data[3] == kZrtMagic[3];
}

/// Makes the Commands packed in the ZRT `file` the song's and sets
/// song.rate (0 read as kDefaultZrtRate); `file` is left empty. Fails with
/// kZrtInvalid, leaving the file and the song untouched. Allocation failure
/// throws std::bad_alloc, which LoadSong reports.
FormStatus DecodeZrt(std::vector<uint8_t>& file, Song& song);

/// Sets `image` to the song packed as a whole ZRT file at song.rate. Fails
/// with kZrtTooLarge, `image` left empty, when the data would take more than
/// kMaxZrtDataLength bytes.
FormStatus EncodeZrt(const Song& song, FileImage& image);

#endif  // QUILLBARROW_FORMS_ZRT_H_
