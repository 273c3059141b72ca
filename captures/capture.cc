#include "captures/capture.h"

#include <algorithm>
#include <cstring>

#include "song/opl2.h"

namespace {

// Writes `c` after the Commands so far. The song's array is sized ahead, so
// that a Command costs a store rather than a call that grows the vector and
// zero-fills the new bytes; EndImport cuts it to the Commands.
void PutCommand(ImportWriter& writer, const Command& c) {
  std::vector<uint8_t>& bytes = writer.song->bytes;
  if (writer.used == bytes.size()) bytes.resize(2 * bytes.size());
  WriteCommand(bytes.data() + writer.used, c);
  writer.used += kCommandSize;
}

// Lengthens the last Command's wait by `ticks`; what its 16-bit delay cannot
// take goes on in filler Commands.
void AddTicks(ImportWriter& writer, uint64_t ticks) {
  uint8_t* last = writer.song->bytes.data() + writer.used - kCommandSize;
  uint64_t room = kMaxDelay - DelayAt(last);
  uint64_t part = std::min(ticks, room);
  SetDelay(last, static_cast<uint16_t>(DelayAt(last) + part));
  for (ticks -= part; ticks > 0; ticks -= part) {
    part = std::min<uint64_t>(ticks, kMaxDelay);
    PutCommand(writer, MakeFiller(static_cast<uint16_t>(part)));
  }
}

// Moves the song on to the tick of capture time `time`.
bool AdvanceTo(ImportWriter& writer, uint64_t time) {
  // Most writes share their time with the write before: the divisions of
  // TickAt would cost more than the rest of the import.
  if (time == writer.lastTime) return true;
  uint64_t tick = TickAt(time, writer.unitsPerSecond, writer.rate);
  if (tick > kMaxImportTicks) return false;
  writer.lastTime = time;
  if (tick > writer.lastTick) {
    AddTicks(writer, tick - writer.lastTick);
    writer.lastTick = tick;
    writer.instantStart = writer.used;
  }
  return true;
}

// Makes room in the song's array for `count` more Commands.
void MakeRoom(ImportWriter& writer, size_t count) {
  std::vector<uint8_t>& bytes = writer.song->bytes;
  size_t needed = writer.used + count * kCommandSize;
  if (needed > bytes.size()) bytes.resize(std::max(needed, 2 * bytes.size()));
}

}  // namespace

uint64_t TickAt(uint64_t time, uint64_t unitsPerSecond, uint32_t rate) {
  // Times counted in ticks already, as an import that times its writes
  // itself hands them over: the divisions below would cost more than the
  // rest of its writing.
  if (unitsPerSecond == rate) return time;
  // time = whole x unitsPerSecond + part: the whole seconds scale exactly and
  // only the part is rounded, so 2 x time x rate never has to fit 64 bits.
  uint64_t whole = time / unitsPerSecond;
  uint64_t part = time % unitsPerSecond;
  return whole * rate +
         (2 * part * rate + unitsPerSecond) / (2 * unitsPerSecond);
}

ImportWriter BeginImport(Song& song, CaptureReport& report,
                         uint64_t unitsPerSecond, uint16_t rate,
                         size_t expectedWrites) {
  // The opening Command, the writes, and room for one more Command:
  // truncation may grow the song by one.
  size_t capacity = (expectedWrites + 2) * kCommandSize;
  ReserveSongBytes(song.bytes, capacity);
  song.bytes.resize(capacity);
  song.rate = rate;
  ImportWriter writer{&song, &report, unitsPerSecond, rate, 0, 0, 0, 0};
  PutCommand(writer, MakeFiller(0));
  writer.instantStart = writer.used;
  return writer;
}

bool ImportWrite(ImportWriter& writer, uint64_t time, uint8_t reg,
                 uint8_t value) {
  // A write the chip ignores, and one an IMF player may misread: a song
  // whose first Command writes register 0x00 with a value is taken for a
  // chunk.
  if (!IsOpl2Register(reg)) {
    DropWrite(writer);
    return true;
  }
  if (!AdvanceTo(writer, time)) return false;
  PutCommand(writer, Command{reg, value, 0});
  CountKept(writer, reg, value);
  return true;
}

void ImportWriteBefore(ImportWriter& writer, uint8_t reg, uint8_t value) {
  MakeRoom(writer, 1);
  uint8_t* bytes = writer.song->bytes.data();
  uint8_t* at = bytes + writer.instantStart;
  // The Command before the last instant carries the wait into it, at least
  // a tick: the new write takes that wait's last tick. A filler left
  // waiting no more is the new write's place, so that the song is the one
  // the writes in their order would have given.
  uint8_t* before = at - kCommandSize;
  Command carrier = ReadCommand(before);
  uint16_t wait = carrier.delay;
  bool spent = wait == 1 && before != bytes &&
               carrier.reg == kFillerRegister && carrier.value == 0;
  if (spent) {
    WriteCommand(before, Command{reg, value, 1});
  } else {
    SetDelay(before, static_cast<uint16_t>(wait - 1));
    std::memmove(at + kCommandSize, at, writer.used - writer.instantStart);
    WriteCommand(at, Command{reg, value, 1});
    writer.used += kCommandSize;
    writer.instantStart += kCommandSize;
  }
  CountKept(writer, reg, value);
}

bool EndImport(ImportWriter& writer, uint64_t time) {
  bool fits = AdvanceTo(writer, time);
  writer.song->bytes.resize(writer.used);
  return fits;
}

FormStatus TooLongError(const ImportWriter& writer) {
  return FormStatus{FormError::kImportTooLong, kMaxImportTicks, writer.rate};
}
