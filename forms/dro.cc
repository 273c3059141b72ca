/*
 * Turns a DRO capture held in memory into a song at the asked rate and fills in a report on it.
 * ReadDro picks the version, whose header check narrows the file to a range of command bytes; a
 * walk over that range hands waits and register writes to a Builder, which keeps the running time
 * in milliseconds. Version 0.1 data can be read in two ways, so it may be walked again to measure
 * it and once more to build it. After an error the song is left with no bytes.
 */
#include "forms/dro.h"

#include <cstring>

#include "song/bytes.h"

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
// The numbers differ from V2Hardware: 1 is an OPL3 here and two OPL2s there, and 2 the other way
// round.
enum V01Hardware { kV01Opl2 = 0, kV01Opl3 = 1, kV01DualOpl2 = 2 };
enum V01Code : uint8_t {
  kShortDelay = 0x00,  // n: wait n + 1 ms
  kLongDelay = 0x01,   // lo hi: wait lo + 256 hi + 1 ms
  kFirstChip = 0x02,
  kSecondChip = 0x03,
  kEscape = 0x04,  // r v: write v to r, for the registers the codes take
};

// What the header says: where the capture's commands lie, whether it was
// closed, and whether it was made for an OPL3.
struct DroData {
  // Offsets from the start of the file, `end` just past the last data byte. The header checks
  // leave begin <= end <= file size, which the walks rely on.
  size_t begin;
  size_t end;
  bool closed;  // the header's counts hold; otherwise the data runs to the end
  bool opl3;
};

// Turns the commands of either version into timed writes.
struct Builder {
  ImportWriter writer;
  uint64_t time = 0;
  void Wait(uint64_t ms) { time += ms; }
  bool Write(bool second, uint8_t reg, uint8_t value) {
    // Only the first chip's writes reach the song. A dropped one returns true, since false would
    // end the walk as too long an import.
    if (second) {
      DropWrite(writer);
      return true;
    }
    // The writer gets the absolute time, not the wait since the last write, so rounding does not
    // add up: 1, 2 and 3 ms fall on ticks 1, 1 and 2 at 560 Hz.
    return ImportWrite(writer, time, reg, value);
  }
};

// Only adds up the waits: the length a reading of 0.1 data gives.
struct Measurer {
  uint64_t time = 0;
  void Wait(uint64_t ms) { time += ms; }
  // Never stops the walk, so the one error a measuring walk can give is a command cut short.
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
    // Rounded down to whole pairs, because the walk reads two bytes at a time: 7 bytes left in the
    // file give 6 bytes of data.
    found.end = found.begin + (size - found.begin) / kV2PairSize * kV2PairSize;
    return FormStatus();
  }
  // Worked out in 64 bits, where even 2^32 - 1 pairs cannot wrap round the check below. With 3
  // codemap entries and 2 pairs the data ends at 26 + 3 + 4 = 33.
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
    // Both delay codes are compared as whole bytes before the index is split, so a delay code wins
    // over a codemap entry of the same number.
    if (index == shortDelay) {
      builder.Wait(uint64_t{value} + 1);
    } else if (index == longDelay) {
      builder.Wait((uint64_t{value} + 1) * kLongDelayUnit);
    } else {
      // 0x81 is entry 1 on the second chip.
      size_t entry = index & kCodemapIndexMask;
      if (entry >= codemapSize)
        return FormStatus{FormError::kDroCodemapIndex, at, entry, codemapSize};
      if (!builder.Write((index & kSecondChipBit) != 0, codemap[entry], value))
        return TooLongError(builder.writer);
    }
  }
  return FormStatus();
}

FormStatus ReadV2(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                  CaptureReport& report) {
  DroData found{};
  FormStatus error = CheckV2Header(data, size, found);
  if (!error.ok()) return error;
  report.versionMajor = 2;
  report.versionMinor = 0;
  report.chip = found.opl3 ? ChipOpl3 : ChipOpl2;
  size_t pairs = (found.end - found.begin) / kV2PairSize;
  Builder builder{BeginImport(song, report, kDroUnitsPerSecond, rate, pairs)};
  error = WalkV2(data, found, builder);
  // The final time goes in too, so that a wait after the last write is kept.
  if (error.ok() && !EndImport(builder.writer, builder.time))
    error = TooLongError(builder.writer);
  return error;
}

FormStatus CheckV01Header(const uint8_t* data, size_t size, DroData& found) {
  // Asks for the newer header's 24 bytes in either case, as the test below reads the three bytes
  // from 0x15 on.
  if (size < kV01HeaderSize)
    return FormStatus{FormError::kHeaderCutShort, kV01HeaderSize, size};
  // The older header: data right after a 1-byte hardware field, where the
  // newer one has the field's three high bytes, which are 0.
  bool oldHeader = data[kV01OldHeaderSize] != 0 &&
                   data[kV01OldHeaderSize + 1] != 0 &&
                   data[kV01OldHeaderSize + 2] != 0;
  uint32_t hardware = oldHeader ? data[kV01HardwareOffset]
                                : ReadU32LE(data + kV01HardwareOffset);
  if (hardware > kV01DualOpl2)
    return FormStatus{FormError::kDroHardware, hardware};
  found.opl3 = hardware == kV01Opl3;
  found.begin = oldHeader ? kV01OldHeaderSize : kV01HeaderSize;
  uint64_t length = ReadU32LE(data + kV01DataLengthOffset);
  found.closed = length != 0 || ReadU32LE(data + kV01LengthOffset) != 0;
  if (!found.closed) {
    found.end = size;
    return FormStatus();
  }
  uint64_t end = found.begin + length;
  if (end > size) return FormStatus{FormError::kDataPastEnd, end, size};
  found.end = static_cast<size_t>(end);
  return FormStatus();
}

// Reads the 0.1 commands in one of the two ways: with `escaped`, 01 is the
// long delay and 04 the escape; without, both are plain register writes.
template <typename Sink>
FormStatus WalkV01(const uint8_t* data, const DroData& found, bool escaped,
                   Sink& sink) {
  bool second = false;
  for (size_t at = found.begin; at < found.end;) {
    uint8_t code = data[at];
    // Chip switches take one byte and mean the same in both readings. The chosen chip holds until
    // the next switch.
    if (code == kFirstChip || code == kSecondChip) {
      second = code == kSecondChip;
      ++at;
      continue;
    }
    bool three = escaped && (code == kLongDelay || code == kEscape);
    size_t length = three ? 3 : 2;
    // An unclosed capture may stop in the middle of a command, so its cut-off tail is ignored; in
    // a closed one the header promised the whole command.
    if (found.end - at < length) {
      if (!found.closed) break;
      return FormStatus{FormError::kCommandCutShort, at};
    }
    const uint8_t* p = data + at;
    at += length;
    bool written = true;
    if (code == kShortDelay) {
      sink.Wait(uint64_t{p[1]} + 1);
    } else if (code == kLongDelay && escaped) {
      sink.Wait(uint64_t{ReadU16LE(p + 1)} + 1);
    } else if (code == kEscape && escaped) {
      written = sink.Write(second, p[1], p[2]);
    } else {
      written = sink.Write(second, code, p[1]);
    }
    // A sink need not have a writer, so the error goes out without its numbers; BuildV01 puts them
    // in from its own.
    if (!written) return FormStatus{FormError::kImportTooLong};
  }
  return FormStatus();
}

// Whether the capture's data is meant without the escapes: its header's
// length confirms that reading and not the documented one, whose length
// `escapedTime` (or fault) is known.
bool ReadsUnescaped(const uint8_t* data, const DroData& found,
                    const FormStatus& escapedError, uint64_t escapedTime) {
  uint64_t length = ReadU32LE(data + kV01LengthOffset);
  // A header without a length can confirm neither reading, so the documented one stands.
  if (length == 0) return false;
  if (escapedError.ok() && escapedTime == length) return false;
  // Take 01 20 04 06 00 00 with a length of 1 ms: the documented way waits 1057 ms, writes once
  // and is left with a lone 00, while plain writes take 01 20 and 04 06, then wait 1 ms, which
  // matches.
  Measurer measurer;
  FormStatus error = WalkV01(data, found, false, measurer);
  return error.ok() && measurer.time == length;
}

FormStatus BuildV01(const uint8_t* data, const DroData& found, bool escaped,
                    uint16_t rate, Song& song, CaptureReport& report,
                    uint64_t& time) {
  size_t expected = (found.end - found.begin) / 2;
  Builder builder{
      BeginImport(song, report, kDroUnitsPerSecond, rate, expected)};
  FormStatus error = WalkV01(data, found, escaped, builder);
  // Handed back even after an error, but it then covers only the commands before the fault, so
  // ReadsUnescaped looks at the error first.
  time = builder.time;
  if (error.error == FormError::kImportTooLong)
    return TooLongError(builder.writer);
  if (error.ok() && !EndImport(builder.writer, builder.time))
    return TooLongError(builder.writer);
  return error;
}

FormStatus ReadV01(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  DroData found{};
  FormStatus error = CheckV01Header(data, size, found);
  if (!error.ok()) return error;
  report.versionMajor = 0;
  report.versionMinor = 1;
  report.chip = found.opl3 ? ChipOpl3 : ChipOpl2;
  // Most captures read right the documented way, in one walk; the rest are
  // measured the other way and read again.
  uint64_t time = 0;
  error = BuildV01(data, found, true, rate, song, report, time);
  if (error.error == FormError::kImportTooLong ||
      !ReadsUnescaped(data, found, error, time))
    return error;
  // Set before the second build starts its import, as the version and chip were before the first,
  // so BeginImport has to leave these fields alone.
  report.unescapedWrites = true;
  return BuildV01(data, found, false, rate, song, report, time);
}

}  // namespace

bool HasDroSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kDroSignature &&
         std::memcmp(data, kDroSignature, sizeof kDroSignature) == 0;
}

FormStatus ReadDro(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  report = CaptureReport();
  report.form = CaptureDro;
  FormStatus error;
  if (size < kVersionOffset + 4) {
    error = FormStatus{FormError::kHeaderCutShort, kVersionOffset + 4, size};
  } else {
    uint16_t major = ReadU16LE(data + kVersionOffset);
    uint16_t minor = ReadU16LE(data + kVersionOffset + 2);
    if (major == kV2Major && minor == 0)
      error = ReadV2(data, size, rate, song, report);
    else if (major == 0 && minor == kV01Minor)
      error = ReadV01(data, size, rate, song, report);
    else
      error = FormStatus{FormError::kDroVersion, major, minor};
  }
  // A walk that fails midway may already have put Commands in the song; none of them may stay
  // behind an error.
  if (!error.ok()) song.bytes.clear();
  return error;
}
