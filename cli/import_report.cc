/*
 * Describes a finished import on standard output and tells the user when notes of the first
 * channel are lost. ReportImport builds one long line in pieces from the CaptureReport: helpers
 * turn the form, chip and length into words, further pieces follow when the report calls for them,
 * and the newline comes after the last piece. NoteDroppedFirstChannel stands apart from that
 * report and keeps a flag between calls.
 */
#include "cli/import_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kCentsPerOctave = 1200;

constexpr char kDroppedFirstChannelNote[] =
    "Note: the song plays notes on the first channel, which this run drops: "
    "give /keepfirst to keep it\n";

// What the import line calls the capture's form, before its version.
const char* CaptureName(CaptureForm form) {
  // There is no default case, so a compiler that checks switches over enums can point out a form
  // added without a name. The empty string covers a value outside the enum.
  switch (form) {
    case CaptureDro:
      return "a DRO";
    case CaptureRaw:
      return "a RAW";
    case CaptureVgm:
      return "a VGM";
    case CaptureVgz:
      return "a compressed VGM";
  }
  return "";
}

const char* ChipName(CaptureChip chip) {
  switch (chip) {
    case ChipOpl2:
      return "YM3812";
    case ChipOpl:
      return "YM3526";
    case ChipOpl3:
      return "YMF262";
  }
  return "";
}

// "a DRO 2.0 capture", "a RAW capture", "a VGM 1.51 file (YM3812)".
std::string DescribeCapture(const CaptureReport& report) {
  // The longest text, the oldest DRO header with one-digit version parts, takes 59 characters and
  // the terminator; snprintf cuts anything longer.
  char text[64];
  switch (report.form) {
    case CaptureDro:
      std::snprintf(
          text, sizeof text, "%s %u.%u capture%s", CaptureName(report.form),
          report.versionMajor, report.versionMinor,
          report.droOldestHeader ? " (DOSBox 0.62's header, without a version)"
                                 : "");
      break;
    case CaptureRaw:
      std::snprintf(text, sizeof text, "%s capture", CaptureName(report.form));
      break;
    case CaptureVgm:
    case CaptureVgz:
      // The minor version is padded to two digits here, so minor 5 prints as 1.05, while a DRO's
      // prints unpadded, as in 2.0.
      std::snprintf(text, sizeof text, "%s %u.%02u file (%s)",
                    CaptureName(report.form), report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
  }
  return text;
}

// "exactly its header's length", "7 ms over its header's length".
std::string DistanceFromLength(const CaptureReport& report) {
  if (!report.droLengthKnown) return "its header gives no length";
  if (report.droTime == report.droLength) return "exactly its header's length";
  // The smaller is taken from the larger because the difference is unsigned and would wrap below
  // zero: a time of 1007 against a length of 1000 gives "7 ms over".
  bool over = report.droTime > report.droLength;
  uint64_t distance = over ? report.droTime - report.droLength
                           : report.droLength - report.droTime;
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIu64 " ms %s its header's length",
                distance, over ? "over" : "short of");
  return text;
}

// How a DRO 0.1 capture's data was read, and how near its header's length
// that lands.
void PrintDroReading(const CaptureReport& report) {
  std::string distance = DistanceFromLength(report);
  switch (report.droReading) {
    case DroReadingDocumented:
      std::printf("; read with 01 as a long wait and 02 to 04 as codes: %s",
                  distance.c_str());
      return;
    case DroReadingUnescaped:
      std::printf(
          "; read with the unescaped writes to registers 0x01 and 0x04: %s",
          distance.c_str());
      return;
    case DroReadingAsWritten:
      std::printf(
          "; read as DOSBox wrote it, every register unescaped (01 bytes "
          "read as long waits: %" PRIu64
          ", as writes to register 0x01: "
          "%" PRIu64 "): %s",
          report.droLongWaits, report.droRegister1Writes, distance.c_str());
      return;
  }
}

}  // namespace

void ReportImport(const SongRead& read, uint16_t rate, bool dropsFirstChannel) {
  const CaptureReport& report = read.capture;
  std::printf(
      "Imported %s at %u Hz, writes kept: %" PRIu64 ", dropped: %" PRIu64,
      DescribeCapture(report).c_str(), rate, report.kept, report.dropped);
  if (report.form == CaptureDro && report.versionMajor == 0)
    PrintDroReading(report);
  // A clock of 0 leaves this piece out.
  if (report.clock != 0) {
    // The cast keeps the division from being done in integers, where a clock below the usual one
    // would give 0 and a logarithm of minus infinity. A clock at half the usual gives -1200,
    // printed as 1200 cents below.
    double cents = kCentsPerOctave * std::log2(static_cast<double>(report.clock) /
                                               report.usualClock);
    std::printf("; its chip runs at %" PRIu32 " Hz, %.0f cents %s the usual %" PRIu32
                " Hz, so it plays at another pitch on an AdLib card",
                report.clock, std::fabs(cents), cents < 0 ? "below" : "above",
                report.usualClock);
  }
  std::printf("\n");
  if (report.chip == ChipOpl3)
    std::printf(
        "The capture was made for an OPL3: its first bank is imported, "
        "and it may sound different on an OPL2\n");
  if (report.firstChannelKeyed && dropsFirstChannel)
    std::printf(
        "The capture plays notes on the first channel, which this run "
        "drops: give /keepfirst to keep it\n");
}

void NoteDroppedFirstChannel() {
  // Static, so the songs of one process share it and the second call returns at once.
  static bool noted = false;
  if (noted) return;
  noted = true;
  // Flushed first, so that the note follows the lines already printed when both streams go to one
  // place.
  std::fflush(stdout);
  std::fputs(kDroppedFirstChannelNote, stderr);
}
