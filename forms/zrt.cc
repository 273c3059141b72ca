#include "forms/zrt.h"

#include <algorithm>

namespace {

// Every unit of the packed data is two bytes: a group's count and delay, or
// one register/value pair. The size check packs into a sink that only counts
// and the writer into one that stores, through the same PackGroups, so the
// data length in the header always counts exactly the bytes written.
// Counting stops once the data cannot fit: such a song is refused anyway,
// and one of long waits would spill into count-0 groups for ever longer.
struct CountingSink {
  size_t bytes = 0;
  void Put(uint8_t, uint8_t) { bytes += 2; }
  bool Full() const { return bytes > kMaxZrtDataLength; }
};

struct WritingSink {
  uint8_t* at;
  void Put(uint8_t first, uint8_t second) {
    *at++ = first;
    *at++ = second;
  }
  bool Full() const { return false; }
};

// The Commands from `first` that one group takes: up to and including the
// first with a non-zero delay, at most kMaxZrtGroupCount, never past `end`.
size_t GroupCount(const uint8_t* first, const uint8_t* end) {
  size_t available = static_cast<size_t>(end - first) / kCommandSize;
  size_t limit = std::min(available, kMaxZrtGroupCount);
  size_t count = 0;
  while (count < limit) {
    ++count;
    if (DelayAt(first + (count - 1) * kCommandSize) != 0) break;
  }
  return count;
}

// One group of `count` Commands followed by `wait` ticks; what the delay byte
// cannot hold spills into count-0 groups.
template <typename Sink>
void PutGroup(Sink& sink, const uint8_t* first, size_t count, uint32_t wait) {
  uint32_t stored = std::min(wait, kMaxZrtGroupDelay);
  sink.Put(static_cast<uint8_t>(count), static_cast<uint8_t>(stored));
  for (size_t i = 0; i < count; ++i) {
    Command c = ReadCommand(first + i * kCommandSize);
    sink.Put(c.reg, c.value);
  }
  for (uint32_t rest = wait - stored; rest > 0;) {
    uint32_t part = std::min(rest, kMaxZrtGroupDelay);
    sink.Put(0, static_cast<uint8_t>(part));
    rest -= part;
  }
}

template <typename Sink>
void PackGroups(const Song& song, Sink& sink) {
  const uint8_t* at = song.bytes.data();
  const uint8_t* end = at + song.size();
  while (at < end && !sink.Full()) {
    size_t count = GroupCount(at, end);
    const uint8_t* next = at + count * kCommandSize;
    // The song's last wait is not stored.
    uint32_t wait = next == end ? 0 : DelayAt(next - kCommandSize);
    PutGroup(sink, at, count, wait);
    at = next;
  }
}

// What a first walk over the data finds. Each count-0 group read can add at
// most one filler, so commands + zeroGroups bounds the Commands unpacked.
struct GroupsFound {
  size_t commands = 0;    // Commands in all groups
  size_t zeroGroups = 0;  // count-0 groups before `used`
  size_t used = 0;        // bytes up to the end of the last group with Commands
};

// Steps over the groups of the `length` bytes at `data`. Returns false when
// a group runs past `length`; reads nothing beyond it.
bool MeasureGroups(const uint8_t* data, size_t length, GroupsFound& found) {
  size_t zeroGroups = 0;
  for (size_t at = 0; at < length;) {
    size_t count = data[at];
    size_t groupSize = kZrtGroupHeaderSize + count * kZrtPairSize;
    if (length - at < groupSize) return false;
    at += groupSize;
    if (count == 0) {
      ++zeroGroups;
      continue;
    }
    found.commands += count;
    found.zeroGroups = zeroGroups;
    found.used = at;
  }
  return true;
}

// A count-0 group lengthens the last Command's wait; where there is none, or
// the sum would not fit its delay, a filler carries the ticks instead.
void AddWait(std::vector<uint8_t>& out, uint8_t delay) {
  if (!out.empty() && MergeWait(out.data() + out.size() - kCommandSize, delay))
    return;
  AppendCommand(out, MakeFiller(delay));
}

// Unpacks the groups in the first `length` bytes at `data`, which
// MeasureGroups has found to be whole.
void UnpackGroups(const uint8_t* data, size_t length,
                  std::vector<uint8_t>& out) {
  for (size_t at = 0; at < length;) {
    size_t count = data[at];
    uint8_t delay = data[at + 1];
    at += kZrtGroupHeaderSize;
    if (count == 0) {
      AddWait(out, delay);
      continue;
    }
    for (size_t i = 0; i < count; ++i, at += kZrtPairSize)
      AppendCommand(out, Command{data[at], data[at + 1], 0});
    SetDelay(out.data() + out.size() - kCommandSize, delay);
  }
}

}  // namespace

FormStatus DecodeZrt(std::vector<uint8_t>& file, Song& song) {
  GroupsFound found;
  size_t length = 0;
  bool whole = file.size() >= kZrtHeaderSize;
  if (whole) {
    length = ReadU16LE(file.data() + kZrtLengthOffset);
    whole = file.size() - kZrtHeaderSize >= length &&
            MeasureGroups(file.data() + kZrtHeaderSize, length, found);
  }
  if (!whole) return FormStatus{FormError::kZrtInvalid};
  std::vector<uint8_t> commands;
  // Room for one more Command: truncation may grow the song by one.
  commands.reserve((found.commands + found.zeroGroups + 1) * kCommandSize);
  UnpackGroups(file.data() + kZrtHeaderSize, found.used, commands);
  uint16_t rate = ReadU16LE(file.data() + kZrtRateOffset);
  song.bytes.swap(commands);
  song.rate = rate == 0 ? kDefaultZrtRate : rate;
  file.clear();
  return FormStatus{};
}

FormStatus EncodeZrt(const Song& song, FileImage& image) {
  std::vector<uint8_t>& out = image.built;
  out.clear();
  image.commands = nullptr;
  image.commandsSize = 0;
  CountingSink counter;
  PackGroups(song, counter);
  if (counter.bytes > kMaxZrtDataLength) return FormStatus{FormError::kZrtTooLarge};
  out.resize(kZrtHeaderSize + counter.bytes);
  std::copy(kZrtMagic, kZrtMagic + sizeof kZrtMagic, out.begin());
  WriteU16LE(out.data() + kZrtRateOffset, song.rate);
  WriteU16LE(out.data() + kZrtLengthOffset,
             static_cast<uint16_t>(counter.bytes));
  WritingSink writer{out.data() + kZrtHeaderSize};
  PackGroups(song, writer);
  return FormStatus{};
}
