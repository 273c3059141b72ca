#ifndef QUILLBARROW_SONG_SONG_H_
#define QUILLBARROW_SONG_SONG_H_

// The in-memory song: Commands back to back in one byte array, exactly as
// they are stored in a plain IMF file.
//
// Command layout, 4 bytes:
//   0     register  u8   chip register address 0x00..0xFF
//   1     value     u8   byte written to that register
//   2..3  delay     u16  little-endian; ticks to wait before the next Command
//
// A Command with delay 0 is followed by the next at the same instant. The
// Commands of one instant, up to and including the first with a non-zero
// delay (or the song's last Command), form a cycle.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "song/bytes.h"

constexpr size_t kCommandSize = 4;
constexpr uint32_t kMaxDelay = 65535;

// Register 0x00 does not exist on the OPL2, so a write to it is inaudible.
// Passes use such a filler Command to carry a wait that no real Command can
// take without overflowing its 16-bit delay.
constexpr uint8_t kFillerRegister = 0x00;

struct Command {
  uint8_t reg;
  uint8_t value;
  uint16_t delay;
};

struct Song {
  std::vector<uint8_t> bytes;  // size is always a multiple of kCommandSize
  uint16_t rate = 0;  // playback rate in Hz; only ZRT stores it

  size_t size() const { return bytes.size(); }
  size_t CommandCount() const { return bytes.size() / kCommandSize; }
};

inline Command ReadCommand(const uint8_t* p) {
  return Command{p[0], p[1], ReadU16LE(p + 2)};
}

inline void WriteCommand(uint8_t* p, const Command& c) {
  p[0] = c.reg;
  p[1] = c.value;
  WriteU16LE(p + 2, c.delay);
}

/// Copies the 4 bytes of the Command at `from` to `to`, unchanged; the two
/// may be the same.
inline void CopyCommand(uint8_t* to, const uint8_t* from) {
  std::memmove(to, from, kCommandSize);
}

/// Appends `c` to the end of `bytes`, which grows by one Command.
inline void AppendCommand(std::vector<uint8_t>& bytes, const Command& c) {
  bytes.resize(bytes.size() + kCommandSize);
  WriteCommand(bytes.data() + bytes.size() - kCommandSize, c);
}

inline uint16_t DelayAt(const uint8_t* command) {
  return ReadU16LE(command + 2);
}

inline void SetDelay(uint8_t* command, uint16_t delay) {
  WriteU16LE(command + 2, delay);
}

inline Command MakeFiller(uint16_t delay) {
  return Command{kFillerRegister, 0x00, delay};
}

/// The song's length in ticks: the sum of every delay. Never wraps.
uint64_t SampleCount(const Song& song);

/// What a song plays on: the channels it starts a note on, bit c for
/// channel c (from 0), and whether it ever turns rhythm mode on.
struct SongVoices {
  uint16_t keyed = 0;
  bool rhythm = false;
};
SongVoices VoicesOf(const Song& song);

/// Empties `bytes` and makes room in it for `capacity` bytes, so that it can
/// grow to that size without moving. A new large array is asked to be backed
/// by huge pages where the system offers them. Throws std::bad_alloc or
/// std::length_error like std::vector::reserve.
void ReserveSongBytes(std::vector<uint8_t>& bytes, size_t capacity);

/// Makes `wait` + `extra` the delay of the Command at `command` and keeps
/// the sum in `wait`, where the caller counts that Command's wait, so that
/// it need not read back what it has just written. Returns false and
/// changes neither when the sum would exceed kMaxDelay; the caller then
/// keeps the ticks some other way.
inline bool MergeWait(uint8_t* command, uint16_t& wait, uint32_t extra) {
  uint32_t sum = wait + extra;
  if (__builtin_expect(sum > kMaxDelay, 0)) return false;
  wait = static_cast<uint16_t>(sum);
  SetDelay(command, wait);
  return true;
}

/// Adds `extra` ticks to the wait of the Command at `command`. Returns false
/// and leaves the Command untouched when the sum would exceed kMaxDelay; the
/// caller then keeps the ticks some other way.
inline bool MergeWait(uint8_t* command, uint32_t extra) {
  uint16_t wait = DelayAt(command);
  return MergeWait(command, wait, extra);
}

#endif  // QUILLBARROW_SONG_SONG_H_
