/*
 * Turns a RAW capture into a song by walking its byte pairs with a running clock. ReadRaw gives
 * ImportCapture a callback that checks the header, starts the writer and calls WalkPairs, which
 * hands control pairs to Control. The two share one RawWalk, so a new clock or chip choice holds
 * for the pairs after it. Waits only move the time on, and each write is stamped with the time
 * reached so far.
 */
#include "captures/raw_capture.h"

#include <cstring>

#include "song/bytes.h"

namespace {

constexpr size_t kClockOffset = 8;
constexpr size_t kHeaderSize = 10;
constexpr size_t kPairSize = 2;
constexpr size_t kClockSize = 2;
constexpr uint8_t kWaitRegister = 0x00;
constexpr uint8_t kControlRegister = 0x02;
constexpr uint8_t kEndByte = 0xFF;  // FF FF: value and register both
enum Control : uint8_t { kNewClock = 0, kFirstChip = 1, kSecondChip = 2 };
constexpr uint64_t kZeroWait = 256;
constexpr uint16_t kZeroClock = 0xFFFF;

uint64_t ClockAt(const uint8_t* p) {
  uint16_t clock = ReadU16LE(p);
  return clock == 0 ? kZeroClock : clock;
}

struct RawWalk {
  ImportWriter writer;
  uint64_t time = 0;  // timer cycles
  uint64_t clock;
  bool second = false;
};

// Acts on one control pair at `at`, whose value is `value`; a new clock moves
// `at` past its two bytes.
FormStatus Control(const uint8_t* data, size_t size, uint8_t value, size_t& at,
                   RawWalk& walk) {
  if (value == kFirstChip || value == kSecondChip) {
    walk.second = value == kSecondChip;
  } else if (value == kNewClock) {
    // WalkPairs has already stepped over a whole pair, so `at` is at most `size` and the
    // subtraction cannot wrap. The error gives the start of the control pair, not of the missing
    // clock.
    if (size - at < kClockSize)
      return FormStatus{FormError::kRawClockCutShort, at - kPairSize};
    walk.clock = ClockAt(data + at);
    at += kClockSize;
  }
  return FormStatus();
}

FormStatus WalkPairs(const uint8_t* data, size_t size, RawWalk& walk) {
  for (size_t at = kHeaderSize; at < size;) {
    if (size - at < kPairSize)
      return FormStatus{FormError::kCommandCutShort, at};
    uint8_t value = data[at];
    uint8_t reg = data[at + 1];
    at += kPairSize;
    // Tested first, as FF FF would otherwise count as a write of FF to register FF; that register
    // with another value is still a write.
    if (reg == kEndByte && value == kEndByte) break;
    if (reg == kWaitRegister) {
      // Multiplying by the clock in force now keeps earlier waits unchanged when the clock
      // changes: 5 ticks at 11932 add 59660 cycles.
      walk.time += (value == 0 ? kZeroWait : value) * walk.clock;
    } else if (reg == kControlRegister) {
      FormStatus error = Control(data, size, value, at, walk);
      if (!error.ok()) return error;
    } else if (walk.second) {
      DropWrite(walk.writer);
    } else if (!ImportWrite(walk.writer, walk.time, reg, value)) {
      return TooLongError(walk.writer);
    }
  }
  if (!EndImport(walk.writer, walk.time)) return TooLongError(walk.writer);
  return FormStatus();
}

}  // namespace

bool HasRawSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kRawSignature &&
         std::memcmp(data, kRawSignature, sizeof kRawSignature) == 0;
}

FormStatus ReadRaw(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  auto read = [&](Song& imported) {
    // Must come before ClockAt reads bytes 8 and 9, and before the subtraction below, which would
    // wrap.
    if (size < kHeaderSize)
      return FormStatus{FormError::kHeaderCutShort, kHeaderSize, size};
    // An upper bound on the writes, since waits and control pairs are counted too.
    size_t pairs = (size - kHeaderSize) / kPairSize;
    RawWalk walk{BeginImport(imported, report, kRawUnitsPerSecond, rate, pairs),
                 0, ClockAt(data + kClockOffset)};
    return WalkPairs(data, size, walk);
  };
  return ImportCapture(CaptureForm::kRaw, song, report, read);
}
