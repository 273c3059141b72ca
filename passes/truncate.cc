#include "passes/truncate.h"

#include "song/register_shadow.h"

namespace {

// Reads the Commands due before `start`, recording their writes in `shadow`.
// On return `read` is the first Command due at or after `start`, and `time`
// is when the wait under way at `start` ends (`start` itself when a Command
// is due there). Returns false, having written nothing, when the song ends
// before `start`.
bool SkipTo(const Song& song, uint32_t start, RegisterShadow& shadow,
            size_t& read, uint64_t& time) {
  const uint8_t* data = song.bytes.data();
  while (time < start) {
    if (read == song.size()) return false;
    Command c = ReadCommand(data + read);
    RecordWrite(shadow, c.reg, c.value);
    time += c.delay;
    read += kCommandSize;
  }
  return true;
}

// Copies the Commands from `read` on to `write` until the one whose wait
// reaches `stop`, which is cut to end there. Returns the new song size.
size_t CopyUntil(Song& song, size_t read, size_t write, uint64_t time,
                 uint32_t stop) {
  for (; read < song.size(); read += kCommandSize, write += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + read);
    uint64_t end = time + c.delay;
    if (end < stop) {
      WriteCommand(song.bytes.data() + write, c);
      time = end;
      continue;
    }
    // The wait of a song's last Command is not kept by every form (ZRT drops
    // it), so the cut Command is repeated without a wait and the kept part
    // still lasts until `stop`. Only this repeat can pass the end of the
    // Commands read, and the room for it is reserved.
    c.delay = static_cast<uint16_t>(stop - time);
    WriteCommand(song.bytes.data() + write, c);
    write += kCommandSize;
    if (write + kCommandSize > song.size())
      song.bytes.resize(write + kCommandSize);
    WriteCommand(song.bytes.data() + write, Command{c.reg, c.value, 0});
    return write + kCommandSize;
  }
  return write;
}

}  // namespace

void Truncate(Song& song, uint32_t startSample, uint32_t stopSample) {
  if (startSample >= stopSample) return;
  // Reserved before anything is rewritten, so that a failed allocation finds
  // the song whole.
  song.bytes.reserve(song.size() + kCommandSize);
  RegisterShadow shadow;
  ClearShadow(shadow);
  size_t read = 0;
  uint64_t time = 0;
  if (!SkipTo(song, startSample, shadow, read, time)) return;

  // The snapshot holds at most one Command per Command skipped, so it never
  // overwrites a Command still to be read.
  uint8_t* data = song.bytes.data();
  size_t write = EmitSnapshot(shadow, false, data);
  if (time > startSample) {
    // A wait is under way at the start: it follows the snapshot, which is
    // not empty, since the Command whose wait it is was skipped.
    uint8_t* last = data + write - kCommandSize;
    if (time >= stopSample) {
      SetDelay(last, static_cast<uint16_t>(stopSample - startSample));
      song.bytes.resize(write);
      return;
    }
    SetDelay(last, static_cast<uint16_t>(time - startSample));
  }
  song.bytes.resize(CopyUntil(song, read, write, time, stopSample));
}
