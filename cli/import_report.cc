#include "cli/import_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// What the import line calls the capture's form, before its version.
const char* CaptureName(CaptureForm form) {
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
  char text[64];
  switch (report.form) {
    case CaptureDro:
      std::snprintf(text, sizeof text, "%s %u.%u capture",
                    CaptureName(report.form), report.versionMajor,
                    report.versionMinor);
      break;
    case CaptureRaw:
      std::snprintf(text, sizeof text, "%s capture", CaptureName(report.form));
      break;
    case CaptureVgm:
    case CaptureVgz:
      std::snprintf(text, sizeof text, "%s %u.%02u file (%s)",
                    CaptureName(report.form), report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
  }
  return text;
}

}  // namespace

void ReportImport(const SongRead& read, uint16_t rate, bool dropsFirstChannel) {
  const CaptureReport& report = read.capture;
  std::printf(
      "Imported %s at %u Hz, writes kept: %" PRIu64 ", dropped: %" PRIu64,
      DescribeCapture(report).c_str(), rate, report.kept, report.dropped);
  if (report.unescapedWrites)
    std::printf(
        "; read with the unescaped writes to registers 0x01 and 0x04 "
        "that its length confirms");
  if (report.clock != 0)
    std::printf(
        "; its chip runs at %" PRIu32
        " Hz, so it plays at another pitch on an AdLib card",
        report.clock);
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
