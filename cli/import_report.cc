/*
 * Tells the user what an imported file was and how it was read. ReportImport sends MIDI down its
 * own path; other captures get their form, rate and kept and dropped counts, then whichever
 * details apply. The describing helpers return text, which the reporting functions pass to
 * Progress. NoteDroppedFirstChannel stands apart: it writes to stderr and keeps the only state
 * here, a flag.
 */
#include "cli/import_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/messages.h"
#include "cli/progress.h"
#include "io/printable_path.h"
#include "midi/smf.h"

namespace {

constexpr double kCentsPerOctave = 1200;

const char* ChipName(CaptureChip chip) {
  switch (chip) {
    case CaptureChip::kOpl2:
      return "YM3812";
    case CaptureChip::kOpl:
      return "YM3526";
    case CaptureChip::kOpl3:
      return "YMF262";
  }
  // Reached by a chip value with no case above, which gets an empty name.
  return "";
}

// "a MIDI file (format 1, 9 tracks)", and how it was played.
std::string DescribeMidi(const MidiReport& report) {
  char text[96];
  // Either format string receives the same four arguments, so both must take them in this order.
  // Text beyond 95 characters is cut off.
  std::snprintf(text, sizeof text, report.riff ? kMsgMidiRiff : kMsgMidiFile,
                report.format, report.tracks,
                report.format == kSequencesFormat ? kMsgMidiSequences : "",
                report.smpte ? kMsgMidiSmpte : "");
  return text;
}

// "a DRO 2.0 capture", "a RAW capture", "a VGM 1.51 file (YM3812)", "a MIDI
// file (format 1, 9 tracks)".
std::string DescribeCapture(const SongRead& read) {
  const CaptureReport& report = read.capture;
  const DroReport& dro = read.dro;
  char text[64];
  switch (report.form) {
    case CaptureForm::kDro:
      std::snprintf(text, sizeof text,
                    dro.oldestHeader ? kMsgDroOldestCapture : kMsgDroCapture,
                    report.versionMajor, report.versionMinor);
      break;
    case CaptureForm::kRaw:
      return kMsgRawCapture;
    case CaptureForm::kVgm:
      std::snprintf(text, sizeof text, kMsgVgmFile, report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
    case CaptureForm::kVgz:
      std::snprintf(text, sizeof text, kMsgVgzFile, report.versionMajor,
                    report.versionMinor, ChipName(report.chip));
      break;
    case CaptureForm::kMidi:
      return DescribeMidi(read.midi);
  }
  return text;
}

// "exactly its header's length", "7 ms over its header's length".
std::string DistanceFromLength(const DroReport& dro) {
  if (!dro.lengthKnown) return kMsgNoDroLength;
  if (dro.time == dro.length) return kMsgExactDroLength;
  bool over = dro.time > dro.length;
  // The values are unsigned, so the smaller is always taken from the larger: a time of 993 against
  // a length of 1000 gives 7, "short of".
  uint64_t distance = over ? dro.time - dro.length : dro.length - dro.time;
  char text[64];
  std::snprintf(text, sizeof text, kMsgDroLengthDistance, distance,
                over ? "over" : "short of");
  return text;
}

// How a DRO 0.1 capture's data was read, and how near its header's length
// that lands.
void PrintDroReading(const DroReport& dro) {
  std::string distance = DistanceFromLength(dro);
  switch (dro.reading) {
    case DroReadingKind::kDocumented:
      Progress(kMsgDroReadDocumented, distance.c_str());
      return;
    case DroReadingKind::kUnescaped:
      Progress(kMsgDroReadUnescaped, distance.c_str());
      return;
    case DroReadingKind::kAsWritten:
      // Only this reading also reports its counts of long waits and register 1 writes.
      Progress(kMsgDroReadAsWritten, dro.longWaits, dro.register1Writes,
                  distance.c_str());
      return;
  }
}

void ReportMidiImport(const SongRead& read, uint16_t rate,
                      const char* bankPath) {
  const MidiReport& report = read.midi;
  // A null path stands for the built-in bank.
  std::string bank = bankPath ? PrintablePath(bankPath) : kMsgBuiltInBank;
  Progress(kMsgImportedMidi, DescribeCapture(read).c_str(), rate,
              report.notes, report.voicesUsed, report.voicesOffered,
              report.stolen, report.dropped, report.unmapped, bank.c_str());
}

}  // namespace

void ReportImport(const SongRead& read, uint16_t rate, bool dropsFirstChannel,
                  const char* bankPath) {
  if (read.capture.form == CaptureForm::kMidi) {
    ReportMidiImport(read, rate, bankPath);
    return;
  }
  const CaptureReport& report = read.capture;
  Progress(kMsgImported, DescribeCapture(read).c_str(), rate,
              report.kept, report.dropped);
  // Only major version 0 gets the line on how its data was read.
  if (report.form == CaptureForm::kDro && report.versionMajor == 0)
    PrintDroReading(read.dro);
  // A clock of 0 skips the comparison, which also keeps 0 out of the logarithm.
  if (report.clock != 0) {
    // The cast keeps the division from dropping its fraction. Twice the usual clock gives 1200
    // cents; half gives -1200, printed as 1200 "below".
    double cents = kCentsPerOctave * std::log2(static_cast<double>(report.clock) /
                                               report.usualClock);
    Progress(kMsgChipClock, report.clock, std::fabs(cents),
                cents < 0 ? "below" : "above", report.usualClock);
  }
  Progress("\n");
  if (report.chip == CaptureChip::kOpl3) Progress(kMsgOpl3Capture);
  // Needs both: the capture keys the first channel and the caller says that channel is dropped.
  if (report.firstChannelKeyed && dropsFirstChannel)
    Progress(kMsgCaptureKeysFirstChannel);
}

// Prints its note at most once per process, however many songs call for it.
void NoteDroppedFirstChannel() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  // Pushes out buffered progress text first, so the note on stderr comes after it when both
  // streams share a terminal.
  std::fflush(stdout);
  std::fputs(kMsgSongKeysFirstChannel, stderr);
}
