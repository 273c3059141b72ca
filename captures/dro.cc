#include "captures/dro.h"

#include <cstring>

#include "song/bytes.h"
#include "captures/dro_reading.h"

namespace {

constexpr size_t kVersionOffset = 8;

// Version 2.0.
constexpr uint16_t kV2Major = 2;
constexpr size_t kV2PairsOffset = 0x0C;
constexpr size_t kV2LengthOffset = 0x10;
constexpr size_t kV2HardwareOffset = 0x14;
constexpr size_t kV2FormatOffset = 0x15;
constexpr size_t kV2CompressionOffset = 0x16;
constexpr size_t kV2ShortDelayOffset = 0x17;
constexpr size_t kV2LongDelayOffset = 0x18;
constexpr size_t kV2CodemapSizeOffset = 0x19;
constexpr size_t kV2HeaderSize = 0x1A;
constexpr size_t kV2PairSize = 2;
constexpr size_t kMaxCodemapSize = 128;
constexpr uint8_t kSecondChipBit = 0x80;
constexpr uint8_t kCodemapIndexMask = 0x7F;
constexpr uint64_t kLongDelayUnit = 256;
enum V2Hardware { kV2Opl2 = 0, kV2DualOpl2 = 1, kV2Opl3 = 2 };

// Version 0.1.
constexpr uint16_t kV01Minor = 1;
constexpr size_t kV01LengthOffset = 0x0C;
constexpr size_t kV01DataLengthOffset = 0x10;
constexpr size_t kV01HardwareOffset = 0x14;
constexpr size_t kV01HeaderSize = 0x18;
constexpr size_t kV01OldHeaderSize = 0x15;  // with a 1-byte hardware field
enum V01Hardware { kV01Opl2 = 0, kV01Opl3 = 1, kV01DualOpl2 = 2 };
enum V01Code : uint8_t {
  kShortDelay = kDro01ShortDelay,
  kLongDelay = kDro01LongDelay,
  kFirstChip = 0x02,
  kSecondChip = 0x03,
  kEscape = 0x04,  // r v: write v to r, for the registers the codes take
};

// What the header says: where the capture's commands lie, whether it was
// closed, and whether it was made for an OPL3.
struct DroData {
  size_t begin;
  size_t end;
  bool closed;  // the header's counts hold; otherwise the data runs to the end
  bool opl3;
  bool opl2;  // a single OPL2 (0.1 only)
};

// Where an import goes: the song, timed at `rate`, and the two reports.
struct DroImport {
  uint16_t rate;
  Song& song;
  CaptureReport& report;
  DroReport& dro;
};

// Turns the commands of either version into timed writes.
struct Builder {
  ImportWriter writer;
  uint64_t time = 0;
  void Wait(uint64_t ms) { time += ms; }
  bool Write(bool second, uint8_t reg, uint8_t value) {
    if (second) {
      DropWrite(writer);
      return true;
    }
    return ImportWrite(writer, time, reg, value);
  }
};

// Only adds up the waits: the length a reading of 0.1 data gives.
struct Measurer {
  uint64_t time = 0;
  void Wait(uint64_t ms) { time += ms; }
  bool Write(bool, uint8_t, uint8_t) { return true; }
};

FormStatus CheckV2Header(const uint8_t* data, size_t size, DroData& found) {
  if (size < kV2HeaderSize)
    return FormStatus{FormError::kHeaderCutShort, kV2HeaderSize, size};
  uint8_t hardware = data[kV2HardwareOffset];
  if (hardware > kV2Opl3) return FormStatus{FormError::kDroHardware, hardware};
  found.opl3 = hardware == kV2Opl3;
  if (data[kV2FormatOffset] != 0 || data[kV2CompressionOffset] != 0)
    return FormStatus{FormError::kDroLayout, data[kV2FormatOffset],
                      data[kV2CompressionOffset]};
  size_t codemapSize = data[kV2CodemapSizeOffset];
  if (codemapSize > kMaxCodemapSize)
    return FormStatus{FormError::kDroCodemapTooLong, codemapSize};
  found.begin = kV2HeaderSize + codemapSize;
  if (found.begin > size)
    return FormStatus{FormError::kHeaderCutShort, found.begin, size};
  uint64_t pairs = ReadU32LE(data + kV2PairsOffset);
  found.closed = pairs != 0 || ReadU32LE(data + kV2LengthOffset) != 0;
  if (!found.closed) {
    found.end = found.begin + (size - found.begin) / kV2PairSize * kV2PairSize;
    return FormStatus();
  }
  uint64_t end = found.begin + pairs * kV2PairSize;
  if (end > size) return FormStatus{FormError::kDataPastEnd, end, size};
  found.end = static_cast<size_t>(end);
  return FormStatus();
}

FormStatus WalkV2(const uint8_t* data, const DroData& found, Builder& builder) {
  const uint8_t* codemap = data + kV2HeaderSize;
  size_t codemapSize = data[kV2CodemapSizeOffset];
  uint8_t shortDelay = data[kV2ShortDelayOffset];
  uint8_t longDelay = data[kV2LongDelayOffset];
  for (size_t at = found.begin; at < found.end; at += kV2PairSize) {
    uint8_t index = data[at];
    uint8_t value = data[at + 1];
    if (index == shortDelay) {
      builder.Wait(uint64_t{value} + 1);
    } else if (index == longDelay) {
      builder.Wait((uint64_t{value} + 1) * kLongDelayUnit);
    } else {
      size_t entry = index & kCodemapIndexMask;
      if (entry >= codemapSize)
        return FormStatus{FormError::kDroCodemapIndex, at, entry, codemapSize};
      if (!builder.Write((index & kSecondChipBit) != 0, codemap[entry], value))
        return TooLongError(builder.writer);
    }
  }
  return FormStatus();
}

FormStatus ReadV2(const uint8_t* data, size_t size, const DroImport& to) {
  DroData found{};
  FormStatus error = CheckV2Header(data, size, found);
  if (!error.ok()) return error;
  to.report.versionMajor = 2;
  to.report.versionMinor = 0;
  to.report.chip = found.opl3 ? CaptureChip::kOpl3 : CaptureChip::kOpl2;
  size_t pairs = (found.end - found.begin) / kV2PairSize;
  Builder builder{
      BeginImport(to.song, to.report, kDroUnitsPerSecond, to.rate, pairs)};
  error = WalkV2(data, found, builder);
  if (error.ok() && !EndImport(builder.writer, builder.time))
    error = TooLongError(builder.writer);
  return error;
}

// The 0.1 header: where its fields lie. The oldest captures (DOSBox 0.62)
// have no version bytes, so their fields start at 8.
struct V01Layout {
  size_t length;      // u32 milliseconds
  size_t dataLength;  // u32 bytes of data
  size_t hardware;
  bool wideHardware;  // a u32 field, else a byte
};
constexpr V01Layout kV01Layout{kV01LengthOffset, kV01DataLengthOffset,
                               kV01HardwareOffset, true};
constexpr V01Layout kV01OldestLayout{kVersionOffset, kVersionOffset + 4,
                                     kVersionOffset + 8, false};
constexpr size_t kV01OldestHeaderSize = kVersionOffset + 9;

FormStatus CheckV01Header(const uint8_t* data, size_t size,
                          const V01Layout& layout, DroData& found) {
  size_t headerSize =
      layout.wideHardware ? kV01HeaderSize : kV01OldestHeaderSize;
  if (size < headerSize)
    return FormStatus{FormError::kHeaderCutShort, headerSize, size};
  // The older header: data right after a 1-byte hardware field, where the
  // newer one has the field's three high bytes, which are 0.
  bool oneByte = !layout.wideHardware || (data[kV01OldHeaderSize] != 0 &&
                                          data[kV01OldHeaderSize + 1] != 0 &&
                                          data[kV01OldHeaderSize + 2] != 0);
  uint32_t hardware =
      oneByte ? data[layout.hardware] : ReadU32LE(data + layout.hardware);
  if (hardware > kV01DualOpl2)
    return FormStatus{FormError::kDroHardware, hardware};
  found.opl3 = hardware == kV01Opl3;
  found.opl2 = hardware == kV01Opl2;
  found.begin = layout.hardware + (oneByte ? 1 : 4);
  uint64_t length = ReadU32LE(data + layout.dataLength);
  uint32_t ms = ReadU32LE(data + layout.length);
  // A capture closed with a length in ms but no data holds nothing to read
  // its time from: no song, rather than an empty one.
  if (length == 0 && ms != 0) return FormStatus{FormError::kDroNoData, ms};
  found.closed = length != 0 || ms != 0;
  if (!found.closed) {
    found.end = size;
    return FormStatus();
  }
  uint64_t end = found.begin + length;
  if (end > size) return FormStatus{FormError::kDataPastEnd, end, size};
  found.end = static_cast<size_t>(end);
  return FormStatus();
}

// The length of the command at `at`, read as `codes` say.
size_t CommandLength(const uint8_t* p, size_t at, DroReadingKind codes,
                     const DroReading* reading) {
  uint8_t code = p[0];
  switch (codes) {
    case DroReadingKind::kDocumented:
      if (code == kFirstChip || code == kSecondChip) return 1;
      return code == kLongDelay || code == kEscape ? 3 : 2;
    case DroReadingKind::kUnescaped:
      return code == kFirstChip || code == kSecondChip ? 1 : 2;
    case DroReadingKind::kAsWritten:
      return code == kLongDelay && IsLongWait(*reading, at) ? 3 : 2;
  }
  return 2;
}

// Reads the 0.1 commands as `codes` say; `reading` gives the choices of
// DroReadingKind::kAsWritten.
template <typename Sink>
FormStatus WalkV01(const uint8_t* data, const DroData& found,
                   DroReadingKind codes, const DroReading* reading,
                   Sink& sink) {
  bool second = false;
  for (size_t at = found.begin; at < found.end;) {
    const uint8_t* p = data + at;
    size_t length = CommandLength(p, at - found.begin, codes, reading);
    if (found.end - at < length) {
      if (!found.closed) break;
      return FormStatus{FormError::kCommandCutShort, at};
    }
    at += length;
    bool written = true;
    if (length == 1) {
      second = p[0] == kSecondChip;
    } else if (p[0] == kShortDelay) {
      sink.Wait(uint64_t{p[1]} + 1);
    } else if (p[0] == kLongDelay && length == 3) {
      sink.Wait(uint64_t{ReadU16LE(p + 1)} + 1);
    } else if (p[0] == kEscape && length == 3) {
      written = sink.Write(second, p[1], p[2]);
    } else {
      written = sink.Write(second, p[0], p[1]);
    }
    if (!written) return FormStatus{FormError::kImportTooLong};
  }
  return FormStatus();
}

// Walks the data once more, only adding up the waits.
uint64_t MeasureV01(const uint8_t* data, const DroData& found,
                    DroReadingKind codes, FormStatus& error) {
  Measurer measurer;
  error = WalkV01(data, found, codes, nullptr, measurer);
  return measurer.time;
}

FormStatus BuildV01(const uint8_t* data, const DroData& found,
                    DroReadingKind codes, const DroReading* reading,
                    const DroImport& to, uint64_t& time) {
  size_t expected = (found.end - found.begin) / 2;
  Builder builder{
      BeginImport(to.song, to.report, kDroUnitsPerSecond, to.rate, expected)};
  FormStatus error = WalkV01(data, found, codes, reading, builder);
  time = builder.time;
  if (error.error == FormError::kImportTooLong)
    return TooLongError(builder.writer);
  if (error.ok() && !EndImport(builder.writer, builder.time))
    return TooLongError(builder.writer);
  return error;
}

// Counts the 01 bytes of the reading taken: long waits and writes.
void CountLongDelays(const uint8_t* data, const DroData& found,
                     const DroReading& reading, DroReport& dro) {
  for (size_t at = found.begin; at < found.end;) {
    const uint8_t* p = data + at;
    size_t length = CommandLength(p, at - found.begin,
                                  DroReadingKind::kAsWritten, &reading);
    if (p[0] == kLongDelay) {
      if (length == 3)
        ++dro.longWaits;
      else
        ++dro.register1Writes;
    }
    at += length;
  }
}

// Which reading of the data to take. The documented one wherever it ends at
// the data's end with the header's length, or where the header gives no
// length; else, for an OPL2, the reading as DOSBox wrote it that lands
// nearest the length, and for the others the unescaped one when it lands
// on it exactly.
DroReadingKind ChooseV01Codes(const uint8_t* data, const DroData& found,
                              uint32_t length, DroReading& reading) {
  if (!found.closed) return DroReadingKind::kDocumented;
  FormStatus error;
  uint64_t time = MeasureV01(data, found, DroReadingKind::kDocumented, error);
  if (error.ok() && time == length) return DroReadingKind::kDocumented;
  if (found.opl2) {
    bool some = FindDroReading(data + found.begin, found.end - found.begin,
                               length, reading);
    return some ? DroReadingKind::kAsWritten : DroReadingKind::kDocumented;
  }
  time = MeasureV01(data, found, DroReadingKind::kUnescaped, error);
  return error.ok() && time == length ? DroReadingKind::kUnescaped
                                      : DroReadingKind::kDocumented;
}

FormStatus ReadV01(const uint8_t* data, size_t size, const V01Layout& layout,
                   const DroImport& to) {
  DroData found{};
  FormStatus error = CheckV01Header(data, size, layout, found);
  if (!error.ok()) return error;
  to.report.versionMajor = 0;
  to.report.versionMinor = 1;
  to.dro.oldestHeader = !layout.wideHardware;
  to.report.chip = found.opl3 ? CaptureChip::kOpl3 : CaptureChip::kOpl2;
  uint32_t length = ReadU32LE(data + layout.length);
  DroReading reading;
  DroReadingKind codes = ChooseV01Codes(data, found, length, reading);
  uint64_t time = 0;
  error = BuildV01(data, found, codes, &reading, to, time);
  if (!error.ok()) return error;
  to.dro.reading = codes;
  to.dro.lengthKnown = found.closed;
  to.dro.length = length;
  to.dro.time = time;
  if (codes == DroReadingKind::kAsWritten)
    CountLongDelays(data, found, reading, to.dro);
  return error;
}

// Whether the bytes after the signature can be the oldest 0.1 header: a
// known hardware byte, and a length and a data length that are both set (a
// closed capture) or both 0 (one that was not closed).
bool FitsOldestHeader(const uint8_t* data, size_t size) {
  const V01Layout& layout = kV01OldestLayout;
  if (size < kV01OldestHeaderSize || data[layout.hardware] > kV01DualOpl2)
    return false;
  bool timed = ReadU32LE(data + layout.length) != 0;
  bool counted = ReadU32LE(data + layout.dataLength) != 0;
  return timed == counted;
}

// Reads the version the header gives.
FormStatus ReadAnyVersion(const uint8_t* data, size_t size,
                          const DroImport& to) {
  if (size < kVersionOffset + 4)
    return FormStatus{FormError::kHeaderCutShort, kVersionOffset + 4, size};
  uint16_t major = ReadU16LE(data + kVersionOffset);
  uint16_t minor = ReadU16LE(data + kVersionOffset + 2);
  if (major == kV2Major && minor == 0) return ReadV2(data, size, to);
  if (major == 0 && minor == kV01Minor)
    return ReadV01(data, size, kV01Layout, to);
  if (FitsOldestHeader(data, size))
    return ReadV01(data, size, kV01OldestLayout, to);
  return FormStatus{FormError::kDroVersion, major, minor};
}

}  // namespace

bool HasDroSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kDroSignature &&
         std::memcmp(data, kDroSignature, sizeof kDroSignature) == 0;
}

FormStatus ReadDro(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report, DroReport& dro) {
  auto walk = [&](Song& imported) {
    return ReadAnyVersion(data, size, DroImport{rate, imported, report, dro});
  };
  return ImportCapture(CaptureForm::kDro, song, report, walk, dro);
}
