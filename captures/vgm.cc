#include "captures/vgm.h"

#include <cstring>

#include "song/bytes.h"

namespace {

constexpr size_t kEofOffset = 0x04;
constexpr size_t kVersionOffset = 0x08;
constexpr size_t kGd3Offset = 0x14;
constexpr size_t kDataOffset = 0x34;
constexpr size_t kHeaderSize = 0x40;  // and the data start below 1.50
constexpr uint32_t kDataOffsetVersion = 0x150;
constexpr uint32_t kClocksVersion = 0x151;
constexpr uint32_t kClockMask =
    0x3FFFFFFF;  // bit 30: two chips; bit 31: a variant

constexpr uint64_t kWait735 = 735;  // a frame at 60 Hz
constexpr uint64_t kWait882 = 882;  // a frame at 50 Hz
constexpr uint8_t kLowNibble = 0x0F;
constexpr size_t kDataBlockSizeAt = 3;

// The chips this import reads, in the order it prefers them: the command
// of the writes it keeps, and the clock at which the chip sounds as on an
// AdLib card (an OPL3 runs at four times an OPL2's clock).
struct OplChip {
  CaptureChip chip;
  size_t clockOffset;
  uint8_t command;
  uint32_t usualClock;
};
const OplChip kOplChips[] = {
    {CaptureChip::kOpl2, 0x50, 0x5A, 3579545},
    {CaptureChip::kOpl, 0x54, 0x5B, 3579545},
    {CaptureChip::kOpl3, 0x5C, 0x5E, 14318180},
};

enum Kind : uint8_t {
  kUnknown = 0,  // no known length: the rest cannot be read
  kSkip,         // another chip's command, stepped over
  kOplWrite,     // aa dd to an OPL: kept when it is the imported chip's
  kWaitSamples,  // 61 n16
  kWaitNtsc,     // 62
  kWaitPal,      // 63
  kWaitShort,    // 7n: n + 1
  kWaitDac,      // 8n: a YM2612 write from the data bank, then n
  kEnd,          // 66
  kDataBlock,    // 67 66 tt s32, then s bytes
};

struct CommandInfo {
  Kind kind;
  uint8_t operands;
};

struct CommandRange {
  uint8_t first, last;
  CommandInfo info;
};

// Every command's length, by range (VGM 1.71); what is not listed is unknown.
constexpr CommandRange kCommandRanges[] = {
    {0x30, 0x3F, {kSkip, 1}},        {0x40, 0x4E, {kSkip, 2}},
    {0x4F, 0x50, {kSkip, 1}},        {0x51, 0x5F, {kSkip, 2}},
    {0x61, 0x61, {kWaitSamples, 2}}, {0x62, 0x62, {kWaitNtsc, 0}},
    {0x63, 0x63, {kWaitPal, 0}},     {0x66, 0x66, {kEnd, 0}},
    {0x67, 0x67, {kDataBlock, 6}},   {0x68, 0x68, {kSkip, 11}},
    {0x70, 0x7F, {kWaitShort, 0}},   {0x80, 0x8F, {kWaitDac, 0}},
    {0x90, 0x91, {kSkip, 4}},        {0x92, 0x92, {kSkip, 5}},
    {0x93, 0x93, {kSkip, 10}},       {0x94, 0x94, {kSkip, 1}},
    {0x95, 0x95, {kSkip, 4}},        {0xA0, 0xBF, {kSkip, 2}},
    {0xC0, 0xDF, {kSkip, 3}},        {0xE0, 0xFF, {kSkip, 4}},
};

// The writes of the OPL family: both YM3812s, both YM3526s, both Y8950s,
// and both banks of both YMF262s.
constexpr uint8_t kOplWrites[] = {0x5A, 0x5B, 0x5C, 0x5E, 0x5F,
                                  0xAA, 0xAB, 0xAC, 0xAE, 0xAF};

struct CommandTable {
  CommandInfo info[256];
};

constexpr CommandTable MakeCommandTable() {
  CommandTable table{};
  for (const CommandRange& range : kCommandRanges)
    for (unsigned c = range.first; c <= range.last; ++c)
      table.info[c] = range.info;
  for (uint8_t c : kOplWrites) table.info[c].kind = kOplWrite;
  return table;
}

// Built by the compiler, so nothing runs at start-up.
constexpr CommandTable kCommands = MakeCommandTable();

// A clock within one part in kPitchTolerance of the usual one (0.1%, 1.7
// cents) plays at the same pitch as far as anyone hears: the YMF262's is
// stored as 14318180 or 14318181 Hz.
constexpr uint64_t kPitchTolerance = 1000;

bool PlaysAtAnotherPitch(uint32_t clock, uint32_t usual) {
  uint64_t difference = clock > usual ? clock - usual : usual - clock;
  return difference * kPitchTolerance > usual;
}

unsigned FromBcd(uint32_t bcd) {
  unsigned value = 0;
  for (unsigned scale = 1; bcd != 0; bcd >>= 4, scale *= 10)
    value += (bcd & kLowNibble) * scale;
  return value;
}

// Where the data lies and which chip it is read for.
struct VgmLayout {
  size_t begin;
  size_t end;
  const OplChip* chip;
  uint32_t clock;
};

// A header field, or 0 when it lies in the data or the version lacks it.
uint32_t FieldAt(const uint8_t* data, size_t begin, size_t offset) {
  return offset + 4 <= begin ? ReadU32LE(data + offset) : 0;
}

void ChooseChip(const uint8_t* data, uint32_t version, VgmLayout& layout) {
  layout.chip = nullptr;
  if (version < kClocksVersion) return;
  for (const OplChip& chip : kOplChips) {
    uint32_t clock = FieldAt(data, layout.begin, chip.clockOffset) & kClockMask;
    if (clock == 0) continue;
    layout.chip = &chip;
    layout.clock = clock;
    return;
  }
}

FormStatus ReadLayout(const uint8_t* data, size_t size, VgmLayout& layout) {
  if (size < kHeaderSize)
    return FormStatus{FormError::kHeaderCutShort, kHeaderSize, size};
  uint64_t end = uint64_t{kEofOffset} + ReadU32LE(data + kEofOffset);
  if (end > size) return FormStatus{FormError::kDataPastEnd, end, size};
  uint32_t version = ReadU32LE(data + kVersionOffset);
  uint32_t relative =
      version >= kDataOffsetVersion ? ReadU32LE(data + kDataOffset) : 0;
  uint64_t begin =
      relative == 0 ? kHeaderSize : uint64_t{kDataOffset} + relative;
  if (begin < kHeaderSize)
    return FormStatus{FormError::kVgmDataInHeader, begin};
  if (begin > end) return FormStatus{FormError::kDataStartPastEnd, begin, end};
  layout.begin = static_cast<size_t>(begin);
  uint32_t gd3 = FieldAt(data, layout.begin, kGd3Offset);
  uint64_t tag = uint64_t{kGd3Offset} + gd3;
  if (gd3 != 0 && tag >= begin && tag < end) end = tag;
  layout.end = static_cast<size_t>(end);
  ChooseChip(data, version, layout);
  if (layout.chip == nullptr) return FormStatus{FormError::kVgmNoOplChip};
  return FormStatus();
}

struct VgmWalk {
  ImportWriter writer;
  uint64_t time = 0;  // samples
  uint8_t keptCommand;
};

// The length of the command at `at`, or 0 when it is unknown or cut off
// (then `error` says which).
size_t CommandLength(const uint8_t* data, size_t at, size_t end,
                     FormStatus& error) {
  const CommandInfo& info = kCommands.info[data[at]];
  if (info.kind == kUnknown) {
    error = FormStatus{FormError::kVgmCommand, data[at], at};
    return 0;
  }
  size_t length = size_t{1} + info.operands;
  bool whole = end - at >= length;
  if (whole && info.kind == kDataBlock) {
    uint32_t block = ReadU32LE(data + at + kDataBlockSizeAt);
    whole = end - at - length >= block;
    length += block;
  }
  if (!whole) {
    error = FormStatus{FormError::kCommandCutShort, at};
    return 0;
  }
  return length;
}

// Acts on the whole command at `p`. Returns false when the song grows too
// long.
bool Perform(const uint8_t* p, VgmWalk& walk) {
  switch (kCommands.info[p[0]].kind) {
    case kOplWrite:
      if (p[0] != walk.keptCommand) {
        DropWrite(walk.writer);
        return true;
      }
      return ImportWrite(walk.writer, walk.time, p[1], p[2]);
    case kWaitSamples:
      walk.time += ReadU16LE(p + 1);
      return true;
    case kWaitNtsc:
      walk.time += kWait735;
      return true;
    case kWaitPal:
      walk.time += kWait882;
      return true;
    case kWaitShort:
      walk.time += (p[0] & kLowNibble) + 1u;
      return true;
    case kWaitDac:
      walk.time += p[0] & kLowNibble;
      return true;
    case kUnknown:
    case kSkip:
    case kEnd:
    case kDataBlock:
      return true;
  }
  return true;
}

FormStatus WalkCommands(const uint8_t* data, const VgmLayout& layout,
                        VgmWalk& walk) {
  for (size_t at = layout.begin; at < layout.end;) {
    if (kCommands.info[data[at]].kind == kEnd) break;
    FormStatus error;
    size_t length = CommandLength(data, at, layout.end, error);
    if (length == 0) return error;
    if (!Perform(data + at, walk)) return TooLongError(walk.writer);
    at += length;
  }
  if (!EndImport(walk.writer, walk.time)) return TooLongError(walk.writer);
  return FormStatus();
}

// Reads the header, then the chip's writes into `song`.
FormStatus ReadHeaderAndData(const uint8_t* data, size_t size, uint16_t rate,
                             Song& song, CaptureReport& report) {
  VgmLayout layout{};
  FormStatus error = ReadLayout(data, size, layout);
  if (!error.ok()) return error;
  uint32_t version = ReadU32LE(data + kVersionOffset);
  report.versionMajor = FromBcd(version >> 8);
  report.versionMinor = FromBcd(version & 0xFF);
  report.chip = layout.chip->chip;
  if (PlaysAtAnotherPitch(layout.clock, layout.chip->usualClock)) {
    report.clock = layout.clock;
    report.usualClock = layout.chip->usualClock;
  }
  size_t expected = (layout.end - layout.begin) / 3;
  VgmWalk walk{BeginImport(song, report, kVgmUnitsPerSecond, rate, expected), 0,
               layout.chip->command};
  return WalkCommands(data, layout, walk);
}

}  // namespace

bool HasVgmSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kVgmSignature &&
         std::memcmp(data, kVgmSignature, sizeof kVgmSignature) == 0;
}

FormStatus ReadVgm(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  auto walk = [&](Song& imported) {
    return ReadHeaderAndData(data, size, rate, imported, report);
  };
  return ImportCapture(CaptureForm::kVgm, song, report, walk);
}
