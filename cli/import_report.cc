#include "cli/import_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/messages.h"
#include "io/printable_path.h"
#include "midi/smf.h"

namespace {

constexpr double kCentsPerOctave = 1200;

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
      std::snprintf(
          text, sizeof text,
          report.droOldestHeader ? kMsgDroOldestCapture : kMsgDroCapture,
          report.versionMajor, report.versionMinor);
      break;
    case CaptureRaw:
      return kMsgRawCapture;
    case CaptureVgm:
      std::snprintf(text, sizeof text, kMsgVgmFile, report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
    case CaptureVgz:
      std::snprintf(text, sizeof text, kMsgVgzFile, report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
  }
  return text;
}

// "exactly its header's length", "7 ms over its header's length".
std::string DistanceFromLength(const CaptureReport& report) {
  if (!report.droLengthKnown) return kMsgNoDroLength;
  if (report.droTime == report.droLength) return kMsgExactDroLength;
  bool over = report.droTime > report.droLength;
  uint64_t distance = over ? report.droTime - report.droLength
                           : report.droLength - report.droTime;
  char text[64];
  std::snprintf(text, sizeof text, kMsgDroLengthDistance, distance,
                over ? "over" : "short of");
  return text;
}

// How a DRO 0.1 capture's data was read, and how near its header's length
// that lands.
void PrintDroReading(const CaptureReport& report) {
  std::string distance = DistanceFromLength(report);
  switch (report.droReading) {
    case DroReadingDocumented:
      std::printf(kMsgDroReadDocumented, distance.c_str());
      return;
    case DroReadingUnescaped:
      std::printf(kMsgDroReadUnescaped, distance.c_str());
      return;
    case DroReadingAsWritten:
      std::printf(kMsgDroReadAsWritten, report.droLongWaits,
                  report.droRegister1Writes, distance.c_str());
      return;
  }
}

// "a MIDI file (format 1, 9 tracks)", and how it was played.
std::string DescribeMidi(const MidiReport& report) {
  char text[96];
  std::snprintf(text, sizeof text, report.riff ? kMsgMidiRiff : kMsgMidiFile,
                report.format, report.tracks,
                report.format == kSequencesFormat ? kMsgMidiSequences : "",
                report.smpte ? kMsgMidiSmpte : "");
  return text;
}

void ReportMidiImport(const SongRead& read, uint16_t rate,
                      const char* bankPath) {
  const MidiReport& report = read.midiReport;
  std::string bank = bankPath ? PrintablePath(bankPath) : kMsgBuiltInBank;
  std::printf(kMsgImportedMidi, DescribeMidi(report).c_str(), rate,
              report.notes, report.voicesUsed, report.voicesOffered,
              report.stolen, report.dropped, report.unmapped, bank.c_str());
}

}  // namespace

void ReportImport(const SongRead& read, uint16_t rate, bool dropsFirstChannel,
                  const char* bankPath) {
  if (read.midi) {
    ReportMidiImport(read, rate, bankPath);
    return;
  }
  const CaptureReport& report = read.capture;
  std::printf(kMsgImported, DescribeCapture(report).c_str(), rate, report.kept,
              report.dropped);
  if (report.form == CaptureDro && report.versionMajor == 0)
    PrintDroReading(report);
  if (report.clock != 0) {
    double cents = kCentsPerOctave * std::log2(static_cast<double>(report.clock) /
                                               report.usualClock);
    std::printf(kMsgChipClock, report.clock, std::fabs(cents),
                cents < 0 ? "below" : "above", report.usualClock);
  }
  std::printf("\n");
  if (report.chip == ChipOpl3) std::printf(kMsgOpl3Capture);
  if (report.firstChannelKeyed && dropsFirstChannel)
    std::printf(kMsgCaptureKeysFirstChannel);
}

void NoteDroppedFirstChannel() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  std::fflush(stdout);
  std::fputs(kMsgSongKeysFirstChannel, stderr);
}
