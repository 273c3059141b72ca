#include "tests/adplug/capture_reader.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "song/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kMillisecondsPerSecond = 1000;
constexpr unsigned kTimerHz = 1193180;  // the PC timer that paces RAW ticks
constexpr unsigned kVgmSampleRate = 44100;

bool StartsWith(const Bytes& file, const char* signature) {
  size_t length = std::strlen(signature);
  return file.size() >= length &&
         std::memcmp(file.data(), signature, length) == 0;
}

void AddNote(CaptureReading& reading, const std::string& note) {
  if (!reading.adplugMisreads.empty()) reading.adplugMisreads += "; ";
  reading.adplugMisreads += note;
}

// Gathers the first chip's writes into instants of the capture's own time.
struct Recorder {
  ChipRecorder chip;
  Timeline timeline = Timeline{};
  uint64_t time = 0;
  bool firstChip = true;

  void Write(uint8_t reg, uint8_t value) {
    if (firstChip) chip.Write(reg, value);
  }
  void Wait(uint64_t units) {
    EndInstant();
    time += units;
  }
  void EndInstant() {
    if (chip.written.any()) timeline.instants.push_back(chip.TakeInstant(time));
  }
  Timeline Finish(unsigned units) {
    EndInstant();
    timeline.rate = units;
    timeline.length = time;
    return timeline;
  }
};

// DRO 2.0: "DBRAWOPL", u16 2, u16 0, u32 pairs, u32 ms, u8 hardware,
// format, compression, short-delay code, long-delay code, codemap length N,
// then the codemap's N registers and the pairs.
constexpr uint8_t kDro2Version[] = {2, 0, 0, 0};
constexpr size_t kDroVersion = 8;
constexpr size_t kDro2Pairs = 0x0C;
constexpr size_t kDro2Milliseconds = 0x10;
constexpr size_t kDro2ShortDelay = 0x17;
constexpr size_t kDro2LongDelay = 0x18;
constexpr size_t kDro2CodemapLength = 0x19;
constexpr size_t kDro2Codemap = 0x1A;
constexpr uint8_t kDro2SecondChip = 0x80;
constexpr uint8_t kDro2CodeIndex = 0x7F;
constexpr unsigned kDro2LongDelayUnit = 256;

std::string ReadDro2(const Bytes& file, CaptureReading& reading) {
  if (file.size() < kDro2Codemap) return "its DRO 2.0 header is cut short";
  size_t codemapLength = file[kDro2CodemapLength];
  size_t data = kDro2Codemap + codemapLength;
  if (data > file.size()) return "its codemap runs past the end of the file";
  uint64_t pairs = ReadU32LE(&file[kDro2Pairs]);
  // A capture that was not closed has no counts: its pairs run to the end.
  uint64_t end = pairs == 0 ? file.size() : data + 2 * pairs;
  if (end > file.size()) return "its pairs run past the end of the file";
  Recorder recorder;
  for (size_t at = data; at + 2 <= end; at += 2) {
    uint8_t index = file[at], value = file[at + 1];
    if (index == file[kDro2ShortDelay]) {
      recorder.Wait(value + 1u);
    } else if (index == file[kDro2LongDelay]) {
      recorder.Wait((value + 1u) * kDro2LongDelayUnit);
    } else if ((index & kDro2CodeIndex) >= codemapLength) {
      return "the pair at " + std::to_string(at) + " indexes past its codemap";
    } else {
      recorder.firstChip = (index & kDro2SecondChip) == 0;
      recorder.Write(file[kDro2Codemap + (index & kDro2CodeIndex)], value);
    }
  }
  reading.form = "DRO 2.0";
  reading.timeline = recorder.Finish(kMillisecondsPerSecond);
  reading.declaresLength = true;
  reading.declaredLength = ReadU32LE(&file[kDro2Milliseconds]);
  return "";
}

// DRO 0.1: "DBRAWOPL", 00 00 01 00, u32 ms, u32 data bytes, then the
// hardware type in 4 bytes, or in older captures in 1 (told apart as
// AdPlug does: three non-zero bytes after its first byte are data). The
// oldest (DOSBox 0.62) have no version bytes: u32 ms at 8, u32 data bytes
// at 12, the hardware byte at 16.
constexpr uint8_t kDro1Version[] = {0, 0, 1, 0};
constexpr size_t kDro1Milliseconds = 0x0C;
constexpr size_t kDro1DataLength = 0x10;
constexpr size_t kDro1Hardware = 0x14;
constexpr size_t kDro1Data = 0x18;
constexpr size_t kDro062Milliseconds = 0x08;
constexpr size_t kDro062DataLength = 0x0C;
constexpr size_t kDro062Hardware = 0x10;
constexpr uint8_t kDro1Opl2 = 0;
constexpr uint8_t kDro1ShortDelay = 0x00;
constexpr uint8_t kDro1LongDelay = 0x01;
constexpr uint8_t kDro1FirstChip = 0x02;
constexpr uint8_t kDro1SecondChip = 0x03;
constexpr uint8_t kDro1Escape = 0x04;

// With `escapes`, codes 01 and 04 are the long delay and the escape; without,
// they are writes to registers 0x01 and 0x04.
std::string DecodeDro1(const Bytes& file, size_t at, size_t end, bool escapes,
                       Recorder& recorder) {
  while (at < end) {
    uint8_t code = file[at++];
    if (code == kDro1FirstChip || code == kDro1SecondChip) {
      recorder.firstChip = code == kDro1FirstChip;
      continue;
    }
    bool wide = escapes && (code == kDro1LongDelay || code == kDro1Escape);
    size_t operands = wide ? 2 : 1;
    if (end - at < operands) return "its data ends inside a code";
    const uint8_t* operand = &file[at];
    at += operands;
    if (code == kDro1ShortDelay)
      recorder.Wait(operand[0] + 1u);
    else if (escapes && code == kDro1LongDelay)
      recorder.Wait(ReadU16LE(operand) + 1u);
    else if (escapes && code == kDro1Escape)
      recorder.Write(operand[0], operand[1]);
    else
      recorder.Write(code, operand[0]);
  }
  return "";
}

// As the DOSBox releases of version 0.1 wrote an OPL2: every register
// plainly, r v, while 00 n and 01 lo hi still wait, so an 01 is either a
// wait or a write of 0x00 or 0x20 to register 0x01. Every way of reading
// the data is followed, byte by byte, remembering for each byte and time a
// reading reaches where it came from. Of the readings that end exactly at
// `end`, the one whose time is nearest `milliseconds` (the shorter of two)
// is decoded.
std::string DecodeDro1AsWritten(const Bytes& file, size_t begin, size_t end,
                                uint64_t milliseconds, Recorder& recorder) {
  constexpr size_t kMostStates = 1 << 20;     // the test's captures need few
  using State = std::pair<size_t, uint64_t>;  // byte, time
  const State start{begin, 0};
  std::map<State, State> cameFrom = {{start, start}};
  std::set<State> pending = {start};
  auto reach = [&](const State& from, size_t bytes, uint64_t wait) {
    State next{from.first + bytes, from.second + wait};
    if (next.first <= end && cameFrom.emplace(next, from).second)
      pending.insert(next);
  };
  while (!pending.empty()) {
    State state = *pending.begin();
    pending.erase(pending.begin());
    size_t at = state.first;
    if (at == end) continue;
    if (cameFrom.size() > kMostStates) return "its data has too many readings";
    uint8_t code = file[at];
    if (code == kDro1ShortDelay && at + 1 < end)
      reach(state, 2, file[at + 1] + 1u);
    else if (code != kDro1LongDelay ||
             (at + 1 < end && (file[at + 1] == 0x00 || file[at + 1] == 0x20)))
      reach(state, 2, 0);
    if (code == kDro1LongDelay && at + 2 < end)
      reach(state, 3, ReadU16LE(&file[at + 1]) + 1u);
  }
  auto distance = [&](uint64_t time) {
    return time > milliseconds ? time - milliseconds : milliseconds - time;
  };
  const State* best = nullptr;
  for (auto it = cameFrom.lower_bound(State{end, 0}); it != cameFrom.end();
       ++it)
    if (best == nullptr || distance(it->first.second) < distance(best->second))
      best = &it->first;
  if (best == nullptr) return "no reading of its data ends at its last byte";
  std::vector<size_t> starts;  // of the commands, from the last
  for (State state = *best; state != start; state = cameFrom[state])
    starts.push_back(cameFrom[state].first);
  for (size_t k = starts.size(); k-- > 0;) {
    size_t at = starts[k];
    size_t next = k > 0 ? starts[k - 1] : end;
    if (file[at] == kDro1ShortDelay)
      recorder.Wait(file[at + 1] + 1u);
    else if (next - at == 3)
      recorder.Wait(ReadU16LE(&file[at + 1]) + 1u);
    else
      recorder.Write(file[at], file[at + 1]);
  }
  return "";
}

// The 0.1 data at `data`, with the header's fields at `milliseconds`,
// `dataLength` and the hardware type `hardware`. The documented reading
// where it lasts what the header says (or where the header says nothing,
// the capture not closed); else for an OPL2 the reading as DOSBox wrote it,
// and for the others 01 and 04 as writes where that lasts what it says.
std::string ReadDro1Data(const Bytes& file, size_t millisecondsAt,
                         size_t dataLengthAt, size_t data, uint32_t hardware,
                         CaptureReading& reading) {
  uint64_t length = ReadU32LE(&file[dataLengthAt]);
  uint64_t milliseconds = ReadU32LE(&file[millisecondsAt]);
  bool closed = length != 0 || milliseconds != 0;
  uint64_t end = closed ? data + length : file.size();
  if (end > file.size()) return "its data runs past the end of the file";
  Recorder escaped, plain;
  std::string problem = DecodeDro1(file, data, end, true, escaped);
  Recorder* chosen = &escaped;
  if (closed && (!problem.empty() || escaped.time != milliseconds)) {
    if (hardware == kDro1Opl2) {
      problem = DecodeDro1AsWritten(file, data, end, milliseconds, plain);
      chosen = &plain;
      AddNote(reading,
              "DOSBox wrote every register of its OPL2 unescaped, and AdPlug "
              "reads its 01 to 04 bytes as codes");
    } else if (DecodeDro1(file, data, end, false, plain).empty() &&
               plain.time == milliseconds) {
      chosen = &plain;
      problem = "";
      AddNote(reading,
              "DOSBox stored its writes to registers 0x01 and 0x04 unescaped, "
              "and AdPlug reads them as a long delay and an escape");
    }
  }
  if (!problem.empty()) return problem;
  reading.form = "DRO 0.1";
  reading.timeline = chosen->Finish(kMillisecondsPerSecond);
  reading.declaresLength = true;
  reading.declaredLength = milliseconds;
  return "";
}

std::string ReadDro1(const Bytes& file, CaptureReading& reading) {
  if (file.size() < kDro1Data) return "its DRO 0.1 header is cut short";
  bool oneByteHardware = file[kDro1Hardware + 1] != 0 &&
                         file[kDro1Hardware + 2] != 0 &&
                         file[kDro1Hardware + 3] != 0;
  size_t data = oneByteHardware ? kDro1Hardware + 1 : kDro1Data;
  uint32_t hardware =
      oneByteHardware ? file[kDro1Hardware] : ReadU32LE(&file[kDro1Hardware]);
  return ReadDro1Data(file, kDro1Milliseconds, kDro1DataLength, data, hardware,
                      reading);
}

std::string ReadDro062(const Bytes& file, CaptureReading& reading) {
  if (file.size() <= kDro062Hardware) return "its DRO header is cut short";
  std::string problem =
      ReadDro1Data(file, kDro062Milliseconds, kDro062DataLength,
                   kDro062Hardware + 1, file[kDro062Hardware], reading);
  AddNote(reading, "AdPlug 2.3.3 cannot open DOSBox 0.62's header");
  reading.adplugCannotOpen = true;
  return problem;
}

// RAW: "RAWADATA", u16 clock, then pairs (value, register).
constexpr size_t kRawClock = 8;
constexpr size_t kRawData = 10;
constexpr uint8_t kRawWait = 0x00;
constexpr uint8_t kRawControl = 0x02;
constexpr uint8_t kRawEnd = 0xFF;
constexpr uint8_t kRawNewClock = 0;
constexpr uint8_t kRawFirstChip = 1;
constexpr uint8_t kRawSecondChip = 2;
constexpr unsigned kRawZeroWait = 256;
constexpr uint64_t kRawZeroClock = 0xFFFF;  // as AdPlug takes a clock of 0

uint64_t RawClock(uint16_t clock) { return clock == 0 ? kRawZeroClock : clock; }

std::string ReadRaw(const Bytes& file, CaptureReading& reading) {
  if (file.size() < kRawData) return "its RAW header is cut short";
  uint64_t clock = RawClock(ReadU16LE(&file[kRawClock]));
  Recorder recorder;
  size_t at = kRawData;
  while (at + 2 <= file.size()) {
    uint8_t value = file[at], reg = file[at + 1];
    at += 2;
    if (reg == kRawWait) {
      recorder.Wait((value == 0 ? kRawZeroWait : value) * clock);
    } else if (reg == kRawControl && value == kRawNewClock) {
      if (file.size() - at < 2) return "its last clock change is cut short";
      clock = RawClock(ReadU16LE(&file[at]));
      at += 2;
    } else if (reg == kRawControl) {
      if (value == kRawFirstChip || value == kRawSecondChip)
        recorder.firstChip = value == kRawFirstChip;
    } else if (reg == kRawEnd && value == kRawEnd) {
      break;
    } else {
      recorder.Write(reg, value);
    }
  }
  reading.form = "RAW";
  reading.timeline = recorder.Finish(kTimerHz);
  return "";
}

// VGM: "Vgm ", u32 end-of-file offset at 4, BCD version at 8, u32 total
// samples at 0x18, u32 data offset at 0x34 (from version 1.50; before it
// the data starts at 0x40). Offsets count from their own field.
constexpr size_t kVgmEofOffset = 0x04;
constexpr size_t kVgmVersion = 0x08;
constexpr size_t kVgmTotalSamples = 0x18;
constexpr size_t kVgmDataOffset = 0x34;
constexpr size_t kVgmHeader = 0x40;
constexpr uint32_t kVgmFirstWithDataOffset = 0x150;

constexpr uint8_t kVgmYm3812 = 0x5A;
constexpr uint8_t kVgmYm3526 = 0x5B;
constexpr uint8_t kVgmYmf262FirstBank = 0x5E;
constexpr uint8_t kVgmWait = 0x61;
constexpr uint8_t kVgmWait735 = 0x62;
constexpr uint8_t kVgmWait882 = 0x63;
constexpr uint8_t kVgmEnd = 0x66;
constexpr uint8_t kVgmDataBlock = 0x67;
constexpr size_t kVgmDataBlockHeader = 6;    // 0x66, type, u32 size
constexpr uint8_t kVgmShortWaits = 0x70;     // 0x7n waits n + 1
constexpr uint8_t kVgmWriteAndWaits = 0x80;  // 0x8n: YM2612 DAC, waits n
constexpr uint8_t kVgmLowNibble = 0x0F;
constexpr unsigned kAdPlugShortestWait = 40;  // AdPlug 2.3.3 drops shorter

// How many operand bytes follow each command byte of VGM data, by the
// command's range; -1 for a command whose length is not known.
int VgmOperands(uint8_t command) {
  if (command >= 0x30 && command <= 0x3F) return 1;
  if (command >= 0x40 && command <= 0x4E) return 2;
  if (command == 0x4F || command == 0x50) return 1;
  if (command >= 0x51 && command <= 0x5F) return 2;
  if (command == kVgmWait) return 2;
  if (command == kVgmWait735 || command == kVgmWait882) return 0;
  if (command == 0x68) return 11;
  if (command >= 0x70 && command <= 0x8F) return 0;
  if (command == 0x90 || command == 0x91 || command == 0x95) return 4;
  if (command == 0x92) return 5;
  if (command == 0x93) return 10;
  if (command == 0x94) return 1;
  if (command >= 0xA0 && command <= 0xBF) return 2;
  if (command >= 0xC0 && command <= 0xDF) return 3;
  if (command >= 0xE0) return 4;
  return -1;
}

// The wait a command makes, in samples.
unsigned VgmWait(uint8_t command, const uint8_t* operand) {
  if (command == kVgmWait) return ReadU16LE(operand);
  if (command == kVgmWait735) return 735;
  if (command == kVgmWait882) return 882;
  if (command >= kVgmShortWaits && command < kVgmWriteAndWaits)
    return (command & kVgmLowNibble) + 1u;
  if (command >= kVgmWriteAndWaits && command <= 0x8F)
    return command & kVgmLowNibble;
  return 0;
}

std::string ReadVgm(const Bytes& file, CaptureReading& reading) {
  if (file.size() < kVgmHeader) return "its VGM header is cut short";
  uint64_t end = kVgmEofOffset + uint64_t{ReadU32LE(&file[kVgmEofOffset])};
  if (end > file.size()) return "its end-of-file offset is past the file";
  uint64_t at = kVgmHeader;
  if (ReadU32LE(&file[kVgmVersion]) >= kVgmFirstWithDataOffset &&
      ReadU32LE(&file[kVgmDataOffset]) != 0)
    at = kVgmDataOffset + uint64_t{ReadU32LE(&file[kVgmDataOffset])};
  Recorder recorder;
  size_t shortWaits = 0, ym3526Writes = 0;
  while (at < end) {
    uint8_t command = file[at++];
    if (command == kVgmEnd) break;
    if (command == kVgmDataBlock) {
      if (end - at < kVgmDataBlockHeader) return "a data block is cut short";
      at += kVgmDataBlockHeader + uint64_t{ReadU32LE(&file[at + 2])};
      continue;
    }
    int operands = VgmOperands(command);
    if (operands < 0)
      return "unknown command " + std::to_string(command) + " at " +
             std::to_string(at - 1);
    if (end - at < static_cast<uint64_t>(operands))
      return "its last command is cut short";
    const uint8_t* operand = &file[at];
    at += static_cast<uint64_t>(operands);
    if (command == kVgmYm3812 || command == kVgmYm3526 ||
        command == kVgmYmf262FirstBank) {
      recorder.Write(operand[0], operand[1]);
      if (command == kVgmYm3526) ++ym3526Writes;
      continue;
    }
    unsigned wait = VgmWait(command, operand);
    if (wait == 0) continue;
    if (wait < kAdPlugShortestWait) ++shortWaits;
    recorder.Wait(wait);
  }
  reading.form = "VGM";
  reading.timeline = recorder.Finish(kVgmSampleRate);
  reading.declaresLength = true;
  reading.declaredLength = ReadU32LE(&file[kVgmTotalSamples]);
  if (shortWaits > 0)
    AddNote(reading, "AdPlug 2.3.3 drops its " + std::to_string(shortWaits) +
                         " waits under 40 samples");
  if (ym3526Writes > 0)
    AddNote(reading, "AdPlug 2.3.3 does not play YM3526 data");
  return "";
}

constexpr uint8_t kGzipMagic[] = {0x1F, 0x8B};
// Far above any real VGM; a gzip bomb stops here.
constexpr size_t kMaxInflated = size_t{64} << 20;

std::string Gunzip(const Bytes& packed, Bytes& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return "zlib could not start";
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  constexpr size_t kStep = size_t{1} << 16;
  int status = Z_OK;
  while (status == Z_OK && out.size() <= kMaxInflated) {
    size_t had = out.size();
    out.resize(had + kStep);
    stream.next_out = &out[had];
    stream.avail_out = kStep;
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(had + kStep - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return "";
  return out.size() > kMaxInflated ? "it inflates past 64 MiB"
                                   : "its gzip stream is broken";
}

}  // namespace

std::string ReadCapture(const Bytes& file, CaptureReading& reading) {
  reading = CaptureReading{};
  if (StartsWith(file, "DBRAWOPL") && file.size() >= kDroVersion + 4) {
    if (std::memcmp(&file[kDroVersion], kDro2Version, 4) == 0)
      return ReadDro2(file, reading);
    if (std::memcmp(&file[kDroVersion], kDro1Version, 4) == 0)
      return ReadDro1(file, reading);
    return ReadDro062(file, reading);
  }
  if (StartsWith(file, "RAWADATA")) return ReadRaw(file, reading);
  if (StartsWith(file, "Vgm ")) return ReadVgm(file, reading);
  if (file.size() >= 2 && file[0] == kGzipMagic[0] &&
      file[1] == kGzipMagic[1]) {
    Bytes vgm;
    std::string problem = Gunzip(file, vgm);
    if (problem.empty() && !StartsWith(vgm, "Vgm "))
      problem = "its gzip stream holds no VGM";
    if (problem.empty()) problem = ReadVgm(vgm, reading);
    if (!problem.empty()) return problem;
    std::string inside = reading.adplugMisreads;
    reading.form = "VGZ";
    reading.adplugMisreads = "AdPlug 2.3.3 cannot open gzip-compressed VGM";
    reading.adplugCannotOpen = true;
    if (!inside.empty()) AddNote(reading, inside);
    return "";
  }
  return "it is not a capture";
}
