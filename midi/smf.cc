#include "midi/smf.h"

#include <algorithm>
#include <cstring>

#include "song/bytes.h"

namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr uint8_t kHeaderType[4] = {'M', 'T', 'h', 'd'};
constexpr uint8_t kTrackType[4] = {'M', 'T', 'r', 'k'};
constexpr uint8_t kRiffDataType[4] = {'d', 'a', 't', 'a'};
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kMidiHeaderLength = 6;
constexpr unsigned kLastFormat = 2;

constexpr uint16_t kSmpteDivision = 0x8000;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats a minute
// 29.97 frames a second: a frame lasts 1001 / 30000 s.
constexpr int kDropFrameRate = 29;
constexpr uint64_t kDropFrameUnits = 1001;
constexpr uint64_t kDropFrameUnitsPerSecond = 30000;

constexpr int kMaxVarLengthBytes = 4;
constexpr uint8_t kDataBit = 0x80;  // clear on a data byte
constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kSysexEscape = 0xF7;
constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr size_t kTempoLength = 3;
constexpr uint8_t kSongPosition = 0xF2;  // with two data bytes
constexpr uint8_t kTimeCode = 0xF1;      // with one
constexpr uint8_t kSongSelect = 0xF3;    // with one

uint32_t ReadU32BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

uint16_t ReadU16BE(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool StartsWith(const uint8_t* data, size_t size, const uint8_t (&tag)[4]) {
  return size >= sizeof tag && std::memcmp(data, tag, sizeof tag) == 0;
}

FormStatus Fail(FormError error, uint64_t first = 0, uint64_t second = 0,
                uint64_t third = 0) {
  return FormStatus{error, first, second, third};
}

// The SMF inside a RIFF RMID file: its "data" chunk, from `begin` to `end`.
FormStatus FindRiffData(const uint8_t* data, size_t size, size_t& begin,
                        size_t& end) {
  for (size_t at = kRiffHeaderSize; at < size;) {
    if (size - at < kChunkHeaderSize) return Fail(FormError::kMidiChunkCutShort, at);
    uint64_t chunkEnd = at + kChunkHeaderSize + uint64_t{ReadU32LE(data + at + 4)};
    if (chunkEnd > size)
      return Fail(FormError::kMidiChunkPastEnd, at, chunkEnd, size);
    if (StartsWith(data + at, size - at, kRiffDataType)) {
      begin = at + kChunkHeaderSize;
      end = chunkEnd;
      return FormStatus{};
    }
    at = chunkEnd + (chunkEnd & 1);  // RIFF chunks are padded to even
  }
  return Fail(FormError::kMidiNoData);
}

// The time base of `division`: units a second and, for SMPTE, units a tick.
FormStatus ReadDivision(uint16_t division, MidiReader& reader) {
  if ((division & kSmpteDivision) == 0) {
    if (division == 0) return Fail(FormError::kMidiDivision, division);
    reader.unitsPerSecond = kMicrosecondsPerSecond * division;
    return FormStatus{};
  }
  int fps = -static_cast<int8_t>(division >> 8);
  uint64_t ticksPerFrame = division & 0xFF;
  bool known = fps == 24 || fps == 25 || fps == kDropFrameRate || fps == 30;
  if (!known || ticksPerFrame == 0)
    return Fail(FormError::kMidiDivision, division);
  reader.smpte = true;
  reader.tickUnits = fps == kDropFrameRate ? kDropFrameUnits : 1;
  reader.unitsPerSecond =
      (fps == kDropFrameRate ? kDropFrameUnitsPerSecond : fps) * ticksPerFrame;
  return FormStatus{};
}

// Reads the header chunk at `begin` and lists the track chunks up to `end`.
FormStatus ReadChunks(const uint8_t* data, size_t begin, size_t end,
                      MidiReader& reader) {
  bool header = false;
  for (size_t at = begin; at < end;) {
    if (end - at < kChunkHeaderSize) return Fail(FormError::kMidiChunkCutShort, at);
    uint64_t length = ReadU32BE(data + at + 4);
    size_t body = at + kChunkHeaderSize;
    if (length > end - body)
      return Fail(FormError::kMidiChunkPastEnd, at, body + length, end);
    if (!header) {
      if (length < kMidiHeaderLength) return Fail(FormError::kMidiHeaderShort, length);
      reader.format = ReadU16BE(data + body);
      if (reader.format > kLastFormat)
        return Fail(FormError::kMidiFormat, reader.format);
      FormStatus status = ReadDivision(ReadU16BE(data + body + 4), reader);
      if (!status.ok()) return status;
      header = true;
    } else if (std::memcmp(data + at, kTrackType, sizeof kTrackType) == 0) {
      reader.tracks.push_back(MidiTrack{body, body + length});
    }
    at = body + length;
  }
  if (reader.tracks.empty()) return Fail(FormError::kMidiNoTracks);
  return FormStatus{};
}

// The decoding below returns false at a fault, with its description in
// `failure`, so that the common path returns no more than a flag.
bool Fault(FormStatus& failure, FormStatus fault) {
  failure = fault;
  return false;
}

bool CutShort(FormStatus& failure, const TrackCursor& cursor, size_t start) {
  return Fault(failure,
               Fail(FormError::kMidiEventCutShort, start, cursor.track + 1));
}

// Reads a variable-length number at `cursor.at`.
bool ReadVarLength(const uint8_t* data, TrackCursor& cursor, uint32_t& value,
                   FormStatus& failure) {
  size_t start = cursor.at;
  value = 0;
  for (int i = 0; i < kMaxVarLengthBytes; ++i) {
    if (cursor.at == cursor.end) return CutShort(failure, cursor, start);
    uint8_t byte = data[cursor.at++];
    value = value << 7 | (byte & 0x7F);
    if ((byte & kDataBit) == 0) return true;
  }
  return Fault(failure, Fail(FormError::kMidiVarLength, start));
}

// Skips `count` bytes of the event that starts at `start`.
bool Skip(TrackCursor& cursor, uint64_t count, size_t start,
          FormStatus& failure) {
  if (count > cursor.end - cursor.at) return CutShort(failure, cursor, start);
  cursor.at += count;
  return true;
}

// A meta event: the end of the track, a tempo, or something to skip.
bool ReadMeta(const uint8_t* data, TrackCursor& cursor, size_t start,
              FormStatus& failure) {
  if (cursor.at == cursor.end) return CutShort(failure, cursor, start);
  uint8_t type = data[cursor.at++];
  uint32_t length;
  if (!ReadVarLength(data, cursor, length, failure)) return false;
  size_t body = cursor.at;
  if (!Skip(cursor, length, start, failure)) return false;
  if (type == kMetaEndOfTrack) {
    cursor.kind = TrackCursor::kEnd;
  } else if (type == kMetaTempo && length >= kTempoLength) {
    cursor.tempo = data[body] << 16 | data[body + 1] << 8 | data[body + 2];
    if (cursor.tempo == 0)
      return Fault(failure, Fail(FormError::kMidiZeroTempo, start));
    cursor.kind = TrackCursor::kTempo;
  }
  return true;
}

int DataBytesOf(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}

// Takes the channel message with status `status` whose `count` data bytes
// lie at `cursor.at`, in the track.
void TakeChannelMessage(const uint8_t* data, TrackCursor& cursor,
                        uint8_t status, int count) {
  uint32_t data1 = data[cursor.at] & 0x7F;
  uint32_t data2 = count == 2 ? data[cursor.at + 1] & 0x7F : 0;
  cursor.kind = TrackCursor::kChannel;
  cursor.message = status | data1 << 8 | data2 << 16;
  cursor.at += count;
  cursor.running = status;
}

// A channel message with status `status`, its data bytes at `cursor.at`.
bool ReadChannelMessage(const uint8_t* data, TrackCursor& cursor,
                        uint8_t status, size_t start, FormStatus& failure) {
  int count = DataBytesOf(status);
  if (static_cast<size_t>(count) > cursor.end - cursor.at)
    return CutShort(failure, cursor, start);
  TakeChannelMessage(data, cursor, status, count);
  return true;
}

// The system messages that only a MIDI cable should carry: skipped with
// the data bytes they take.
int SystemDataBytes(uint8_t status) {
  if (status == kSongPosition) return 2;
  return status == kTimeCode || status == kSongSelect ? 1 : 0;
}

// Skips the sysex or system message `byte` whose bytes follow at
// `cursor.at`, or reads the meta event; a meta event that matters sets the
// cursor's kind.
bool ReadOtherEvent(const uint8_t* data, TrackCursor& cursor, uint8_t byte,
                    size_t start, FormStatus& failure) {
  cursor.kind = TrackCursor::kChannel;
  if (byte == kMeta) return ReadMeta(data, cursor, start, failure);
  if (byte == kSysex || byte == kSysexEscape) {
    uint32_t length;
    return ReadVarLength(data, cursor, length, failure) &&
           Skip(cursor, length, start, failure);
  }
  return Skip(cursor, SystemDataBytes(byte), start, failure);
}

// Decodes the cursor's next event that matters (a channel message, a tempo,
// the end), skipping the rest.
[[gnu::noinline]] bool ReadAnyEvent(const uint8_t* data, TrackCursor& cursor,
                                    FormStatus& failure) {
  for (;;) {
    if (cursor.at == cursor.end)
      return Fault(failure,
                   Fail(FormError::kMidiTrackWithoutEnd, cursor.track + 1));
    uint32_t delta;
    if (!ReadVarLength(data, cursor, delta, failure)) return false;
    cursor.tick += delta;
    size_t start = cursor.at;
    if (cursor.at == cursor.end) return CutShort(failure, cursor, start);
    uint8_t byte = data[cursor.at];
    if ((byte & kDataBit) == 0) {
      if (cursor.running == 0)
        return Fault(failure, Fail(FormError::kMidiNoRunningStatus, start));
      return ReadChannelMessage(data, cursor, cursor.running, start, failure);
    }
    ++cursor.at;
    if (byte < kSysex)
      return ReadChannelMessage(data, cursor, byte, start, failure);
    if (!ReadOtherEvent(data, cursor, byte, start, failure)) return false;
    if (cursor.kind != TrackCursor::kChannel) return true;
  }
}

// The longest channel message and its delta time in the common form
// ReadEvent reads at once.
constexpr size_t kShortEventBytes = 4;

// ReadAnyEvent, with its common case read at once: a delta time of one
// byte, then a channel message, its status given or running, that lies
// wholly in the track.
inline bool ReadEvent(const uint8_t* data, TrackCursor& cursor,
                      FormStatus& failure) {
  if (cursor.end - cursor.at < kShortEventBytes)
    return ReadAnyEvent(data, cursor, failure);
  const uint8_t* at = data + cursor.at;
  uint8_t delta = at[0];
  uint8_t status = at[1];
  bool running = status < kDataBit;
  if (delta >= kDataBit || status >= kSysex || (running && cursor.running == 0))
    return ReadAnyEvent(data, cursor, failure);
  if (running) status = cursor.running;
  cursor.tick += delta;
  cursor.at += running ? 1 : 2;
  TakeChannelMessage(data, cursor, status, DataBytesOf(status));
  return true;
}

// The heap's order: the earliest tick first, then the earlier track.
bool PlaysLater(const TrackCursor& a, const TrackCursor& b) {
  if (a.tick != b.tick) return a.tick > b.tick;
  return a.track > b.track;
}

// Starts track `index` at tick `start` and puts it on the heap.
FormStatus StartTrack(MidiReader& reader, size_t index, uint64_t start) {
  const MidiTrack& track = reader.tracks[index];
  TrackCursor cursor{};
  cursor.at = track.begin;
  cursor.end = track.end;
  cursor.tick = start;
  cursor.track = static_cast<uint32_t>(index);
  FormStatus status;
  if (!ReadEvent(reader.data, cursor, status)) return status;
  reader.heap.push_back(cursor);
  std::push_heap(reader.heap.begin(), reader.heap.end(), PlaysLater);
  return FormStatus{};
}

// The time of `tick`, from the tempo map so far; false when it does not fit.
bool TimeOfTick(const MidiReader& reader, uint64_t tick, uint64_t& time) {
  if (reader.smpte)
    return !__builtin_mul_overflow(tick, reader.tickUnits, &time);
  uint64_t since;
  return !__builtin_mul_overflow(tick - reader.tempoTick, reader.tempo, &since) &&
         !__builtin_add_overflow(reader.tempoTime, since, &time);
}

FormStatus TooLong() { return Fail(FormError::kImportTooLong); }

// A track has ended: a sequence of format 2 hands on to the next.
FormStatus EndTrack(MidiReader& reader, uint64_t tick) {
  reader.endTick = std::max(reader.endTick, tick);
  if (reader.format != kSequencesFormat ||
      reader.nextSequence == reader.tracks.size())
    return FormStatus{};
  return StartTrack(reader, reader.nextSequence++, tick);
}

// Puts the earliest track, read on, back in its place among the others;
// alone, as in format 0, it stays on top (the callers check, as most songs
// have one track or play on one alone for long).
void Resift(std::vector<TrackCursor>& heap) {
  std::pop_heap(heap.begin(), heap.end(), PlaysLater);
  std::push_heap(heap.begin(), heap.end(), PlaysLater);
}

// Applies the tempo or the end that the earliest track holds at `time`.
bool PlayTrackEvent(MidiReader& reader, uint64_t time, FormStatus& status) {
  std::vector<TrackCursor>& heap = reader.heap;
  TrackCursor& cursor = heap.front();
  if (cursor.kind == TrackCursor::kTempo) {
    reader.tempoTick = cursor.tick;
    reader.tempoTime = time;
    reader.tempo = cursor.tempo;
    if (!ReadEvent(reader.data, cursor, status)) return false;
    if (heap.size() > 1) Resift(heap);
    return true;
  }
  // Off the heap first: the next sequence of format 2 goes on it.
  std::pop_heap(heap.begin(), heap.end(), PlaysLater);
  uint64_t tick = heap.back().tick;
  heap.pop_back();
  status = EndTrack(reader, tick);
  return status.ok();
}

}  // namespace

bool HasMidiSignature(const uint8_t* data, size_t size) {
  if (StartsWith(data, size, kMidiSignature)) return true;
  return size >= kRiffHeaderSize && StartsWith(data, size, kRiffSignature) &&
         std::memcmp(data + 8, kRmidType, sizeof kRmidType) == 0;
}

FormStatus OpenMidi(const uint8_t* data, size_t size, MidiReader& reader) {
  reader = MidiReader{};
  reader.data = data;
  reader.tempo = kDefaultTempo;
  size_t begin = 0;
  size_t end = size;
  reader.riff = !StartsWith(data, size, kHeaderType);
  if (reader.riff) {
    FormStatus status = FindRiffData(data, size, begin, end);
    if (!status.ok()) return status;
    if (!StartsWith(data + begin, end - begin, kHeaderType))
      return Fail(FormError::kMidiNoData);
  }
  FormStatus status = ReadChunks(data, begin, end, reader);
  if (!status.ok()) return status;
  bool sequences = reader.format == kSequencesFormat;
  size_t together = sequences ? 1 : reader.tracks.size();
  for (size_t i = 0; i < together; ++i) {
    status = StartTrack(reader, i, 0);
    if (!status.ok()) return status;
  }
  reader.nextSequence = together;
  return FormStatus{};
}

namespace {

// Works out the time of `tick` for the events there, once for them all;
// false, with `status` set, when it does not fit.
bool TimeAt(MidiReader& reader, uint64_t tick, FormStatus& status) {
  if (tick == reader.timeTick) return true;
  if (!TimeOfTick(reader, tick, reader.time)) {
    status = TooLong();
    return false;
  }
  reader.timeTick = tick;
  return true;
}

// Reads the channel messages of the earliest track, up to its next tempo
// or end, at most `room`. Returns how many it read, as ReadMidiEvents.
size_t ReadTrack(MidiReader& reader, MidiEvent* events, size_t room,
                 FormStatus& status) {
  TrackCursor& cursor = reader.heap.front();
  size_t count = 0;
  while (count < room && cursor.kind == TrackCursor::kChannel) {
    if (!TimeAt(reader, cursor.tick, status)) break;
    events[count] = MidiEvent{reader.time, cursor.message};
    // An event is handed on only once the one after it reads well.
    if (!ReadEvent(reader.data, cursor, status)) break;
    ++count;
  }
  return count;
}

}  // namespace

size_t ReadMidiEvents(MidiReader& reader, MidiEvent* events, size_t room,
                      FormStatus& status) {
  std::vector<TrackCursor>& heap = reader.heap;
  status = FormStatus{};
  size_t count = 0;
  while (count < room && !heap.empty()) {
    TrackCursor& next = heap.front();
    if (next.kind != TrackCursor::kChannel) {
      if (!TimeAt(reader, next.tick, status) ||
          !PlayTrackEvent(reader, reader.time, status))
        return count;
      continue;
    }
    // A track alone, as most of a song plays, reads on; of several, the
    // earliest gives one event and takes its place among them again.
    bool alone = heap.size() == 1;
    count += ReadTrack(reader, events + count, alone ? room - count : 1,
                       status);
    if (!status.ok()) return count;
    if (!alone) Resift(heap);
  }
  return count;
}

bool MidiEndTime(const MidiReader& reader, uint64_t& time) {
  return TimeOfTick(reader, reader.endTick, time);
}
