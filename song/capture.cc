#include "song/capture.h"

#include <algorithm>

#include "song/opl2.h"

namespace {

// Lengthens the last Command's wait by `ticks`; what its 16-bit delay cannot
// take goes on in filler Commands.
void AddTicks(std::vector<uint8_t>& bytes, uint64_t ticks) {
  uint8_t* last = bytes.data() + bytes.size() - kCommandSize;
  uint64_t room = kMaxDelay - DelayAt(last);
  uint64_t part = std::min(ticks, room);
  SetDelay(last, static_cast<uint16_t>(DelayAt(last) + part));
  for (ticks -= part; ticks > 0; ticks -= part) {
    part = std::min<uint64_t>(ticks, kMaxDelay);
    AppendCommand(bytes, MakeFiller(static_cast<uint16_t>(part)));
  }
}

// Moves the song on to the tick of capture time `time`.
bool AdvanceTo(ImportWriter& writer, uint64_t time) {
  uint64_t tick = TickAt(time, writer.unitsPerSecond, writer.rate);
  if (tick > kMaxImportTicks) return false;
  if (tick > writer.lastTick) {
    AddTicks(writer.song->bytes, tick - writer.lastTick);
    writer.lastTick = tick;
  }
  return true;
}

}  // namespace

uint64_t TickAt(uint64_t time, uint64_t unitsPerSecond, uint32_t rate) {
  // time = whole x unitsPerSecond + part: the whole seconds scale exactly and
  // only the part is rounded, so 2 x time x rate never has to fit 64 bits.
  uint64_t whole = time / unitsPerSecond;
  uint64_t part = time % unitsPerSecond;
  return whole * rate + (2 * part * rate + unitsPerSecond) / (2 * unitsPerSecond);
}

ImportWriter BeginImport(Song& song, CaptureReport& report,
                         uint64_t unitsPerSecond, uint16_t rate,
                         size_t expectedWrites) {
  // Room for one more Command: truncation may grow the song by one.
  ReserveSongBytes(song.bytes, (expectedWrites + 2) * kCommandSize);
  AppendCommand(song.bytes, MakeFiller(0));
  report.kept = report.dropped = 0;
  report.firstChannelKeyed = false;
  song.rate = rate;
  return ImportWriter{&song, &report, unitsPerSecond, rate, 0};
}

bool ImportWrite(ImportWriter& writer, uint64_t time, uint8_t reg,
                 uint8_t value) {
  if (!AdvanceTo(writer, time)) return false;
  AppendCommand(writer.song->bytes, Command{reg, value, 0});
  ++writer.report->kept;
  // The first channel's key-on: the capture plays on the channel the default
  // run drops.
  if (reg == kKeyOnFirst && (value & kKeyOnBit) != 0)
    writer.report->firstChannelKeyed = true;
  return true;
}

bool EndImport(ImportWriter& writer, uint64_t time) {
  return AdvanceTo(writer, time);
}

FormStatus TooLongError(const ImportWriter& writer) {
  return FormStatus{FormError::kImportTooLong, kMaxImportTicks, writer.rate};
}
