#ifndef QUILLBARROW_CAPTURES_CAPTURE_H_
#define QUILLBARROW_CAPTURES_CAPTURE_H_

// What the readers of OPL captures (DOSBox DRO, RdosPlay RAW, VGM) share: the
// rule that puts a write of exact capture time on an IMF tick, the writer
// that turns timed writes into Commands, and the records a reader returns.
//
// Timing. A reader counts time T in the capture's own unit as an exact
// integer since the capture's start (milliseconds, timer cycles, samples),
// with U units a second. A write at T lands on tick round(T x R / U) of the
// IMF rate R, and each delay is the difference of two such ticks, so no
// rounding error adds up however long the song. A song is refused once it
// passes kMaxImportTicks, which keeps a hostile capture of endless waits
// from turning into gigabytes of filler Commands.
//
// Shape of an imported song: it opens with the Command (0x00, 0x00, d), d
// the ticks before the first write, as id's own files do and as players
// need to tell a plain file from a chunk; then one Command per kept write;
// its last delay runs to the capture's end. A wait longer than kMaxDelay is
// carried by filler Commands, as everywhere else.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "forms/file_form.h"
#include "song/opl2.h"
#include "song/song.h"

constexpr uint64_t kMaxImportTicks = UINT32_MAX;
constexpr uint16_t kDefaultImportRate = 560;
constexpr uint16_t kWlfImportRate = 700;

// The readers' shared frame. A reader is one file (dro, raw_capture, vgm,
// vgz) whose public ReadX runs its walk inside ImportCapture: the frame
// starts the report afresh, hands the walk a song of its own and keeps that
// song only when the walk succeeds, so a walk returns at its first fault
// with nothing to undo, and a failed import leaves the caller's song as it
// was. The report holds what every import line says; what only one form
// finds goes in a record of its own (DroReport, dro.h) that ReadX takes
// beside the report and the frame starts afresh too.
//
// A new reader (another capture format; MIDI beside them) copies that shape,
// and the build or a test names each place it must fill:
//   - its x.{h,cc} and x_test.cc: the layout comment, HasXSignature, and
//     ReadX running its walk in ImportCapture under a CaptureForm of its own;
//   - that CaptureForm value: the switches over it have no default, so the
//     test build names the import line's description (cli/import_report.cc)
//     and the sample of files/song_file_test.cc that it lacks;
//   - its row in kReadForms (files/song_file.cc), which that sample's test
//     asks for, and its own record, if any, in SongRead;
//   - its refusals as rows of forms/form_errors.def, each the FormError
//     value, its message and what the message prints, which the compiler
//     checks against each other (scripts/check-tables shows it).

enum class CaptureForm {
  kDro,
  kRaw,
  kVgm,
  kVgz,  // a VGM file inside a gzip stream
  kMidi,  // a Standard MIDI File, played rather than captured (midi/)
};

// The OPL chip a capture was made for, as far as the import line names it.
enum class CaptureChip {
  kOpl2,  // YM3812, or a DOSBox/RdosPlay capture of one
  kOpl,   // YM3526, the OPL2's predecessor
  kOpl3,  // YMF262: only its first bank is imported
};

/// What every import found, for the line that reports it.
struct CaptureReport {
  CaptureForm form = CaptureForm::kDro;
  unsigned versionMajor = 0;  // DRO 2.0 and 0.1; VGM 1.51; 0.0 for RAW
  unsigned versionMinor = 0;
  CaptureChip chip = CaptureChip::kOpl2;
  uint32_t clock = 0;  // VGM chip clock in Hz when it is not the usual one
  uint32_t usualClock = 0;  // and the usual one (more than 0.1% away)
  uint64_t kept = 0;     // writes that became Commands
  uint64_t dropped = 0;  // writes to a second chip, an OPL3's second bank, or
                         // a register the OPL2 does not have
  bool firstChannelKeyed = false;
};

/// The frame every reader runs its walk in, the one place of an import's
/// set-up and clean-up (as libxmp's load_module releases what any loader
/// built when it fails). `report` and each of `records` start afresh;
/// `walk(Song& imported)` builds the song, timed and counted through an
/// ImportWriter; only a walk that succeeds replaces `song`, so a failure
/// leaves it untouched however far the walk went. The report names `form`
/// however the walk ended, even when it ran another reader inside (VGZ
/// runs the VGM reader).
template <typename Walk, typename... Records>
FormStatus ImportCapture(CaptureForm form, Song& song, CaptureReport& report,
                         Walk walk, Records&... records) {
  report = CaptureReport();
  ((records = Records()), ...);
  Song imported;
  FormStatus status = walk(imported);
  report.form = form;
  if (status.ok()) song = std::move(imported);
  return status;
}

/// The IMF tick nearest to capture time `time` counted in `unitsPerSecond`,
/// at `rate` ticks a second: round(time x rate / unitsPerSecond), halves
/// rounded up, exact for every time whose tick fits 64 bits.
uint64_t TickAt(uint64_t time, uint64_t unitsPerSecond, uint32_t rate);

/// Builds an imported song in a forward walk: the reader hands over every
/// write with its capture time, in order, and the time the capture ends.
struct ImportWriter {
  Song* song;
  CaptureReport* report;
  uint64_t unitsPerSecond;
  uint32_t rate;
  uint64_t lastTick;  // the tick of the last Command appended
  uint64_t lastTime;  // the capture time that tick was computed for
  size_t used;        // bytes of Commands in the song's array, sized ahead
  size_t instantStart;  // where the Commands of lastTick begin
};

/// Empties `song`, makes room for about `expectedWrites` Commands, appends
/// the opening Command and returns a writer onto it and `report`, which
/// counts from where it stands. The song's playback rate becomes `rate`.
ImportWriter BeginImport(Song& song, CaptureReport& report,
                         uint64_t unitsPerSecond, uint16_t rate,
                         size_t expectedWrites);

/// Appends the write of `value` to `reg` at capture time `time` (never
/// earlier than the write before); a write to a register the OPL2 does not
/// have is dropped and counted instead. Returns false, and appends nothing,
/// when the song would pass kMaxImportTicks.
bool ImportWrite(ImportWriter& writer, uint64_t time, uint8_t reg,
                 uint8_t value);

/// Counts the write of `value` to `reg` kept, as the Command just appended.
inline void CountKept(ImportWriter& writer, uint8_t reg, uint8_t value) {
  ++writer.report->kept;
  if (KeysFirstChannel(reg, value)) writer.report->firstChannelKeyed = true;
}

/// ImportWrite for an import that counts its time in ticks (unitsPerSecond
/// the rate) and writes only registers the OPL2 has, inline: such an import
/// writes mostly at the tick the writer stands at.
inline bool ImportTickWrite(ImportWriter& writer, uint64_t tick, uint8_t reg,
                            uint8_t value) {
  std::vector<uint8_t>& bytes = writer.song->bytes;
  if (tick != writer.lastTick || writer.used == bytes.size())
    return ImportWrite(writer, tick, reg, value);
  WriteCommand(bytes.data() + writer.used, Command{reg, value, 0});
  writer.used += kCommandSize;
  CountKept(writer, reg, value);
  return true;
}

/// Puts the write of `value` to `reg`, a register the OPL2 has, one tick
/// before the last write's, after the writes at that tick: for an import
/// that learns of such a write only once it has written the next instant,
/// whose Commands move up. The last write's tick must be 1 or more.
void ImportWriteBefore(ImportWriter& writer, uint8_t reg, uint8_t value);

/// Counts a write that IMF cannot hold (a second chip, an OPL3's second bank,
/// a register the OPL2 does not have).
inline void DropWrite(ImportWriter& writer) { ++writer.report->dropped; }

/// Runs the song's last delay to capture time `time` and leaves the song
/// holding exactly its Commands. Returns false when the song would pass
/// kMaxImportTicks.
bool EndImport(ImportWriter& writer, uint64_t time);

/// The failure an import returns when ImportWrite or EndImport refuse.
FormStatus TooLongError(const ImportWriter& writer);

#endif  // QUILLBARROW_CAPTURES_CAPTURE_H_
