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

#include "forms/file_form.h"
#include "song/song.h"

constexpr uint64_t kMaxImportTicks = UINT32_MAX;
constexpr uint16_t kDefaultImportRate = 560;
constexpr uint16_t kWlfImportRate = 700;

enum CaptureForm {
  CaptureDro = 0,
  CaptureRaw = 1,
  CaptureVgm = 2,
  CaptureVgz = 3,  // a VGM file inside a gzip stream
};

// The OPL chip a capture was made for, as far as the import line names it.
enum CaptureChip {
  ChipOpl2 = 0,  // YM3812, or a DOSBox/RdosPlay capture of one
  ChipOpl = 1,   // YM3526, the OPL2's predecessor
  ChipOpl3 = 2,  // YMF262: only its first bank is imported
};

// How the data of a DRO 0.1 capture was read (dro.h).
enum DroReadingKind {
  DroReadingDocumented = 0,  // 01 a long wait, 02/03 a chip, 04 the escape
  DroReadingUnescaped = 1,   // 01 and 04 unescaped writes
  DroReadingAsWritten = 2,   // 02 to 04 writes, each 01 decided on its own
};

/// What an import found, for the line that reports it.
struct CaptureReport {
  CaptureForm form = CaptureDro;
  unsigned versionMajor = 0;  // DRO 2.0 and 0.1; VGM 1.51; 0.0 for RAW
  unsigned versionMinor = 0;
  CaptureChip chip = ChipOpl2;
  uint32_t clock = 0;  // VGM chip clock in Hz when it is not the usual one
  uint32_t usualClock = 0;  // and the usual one (more than 0.1% away)
  uint64_t kept = 0;     // writes that became Commands
  uint64_t dropped = 0;  // writes to a second chip, an OPL3's second bank, or
                         // a register the OPL2 does not have
  bool firstChannelKeyed = false;
  // DRO 0.1 only: its header, the reading taken and its length against the
  // header's.
  bool droOldestHeader = false;  // DOSBox 0.62's, without a version
  DroReadingKind droReading = DroReadingDocumented;
  bool droLengthKnown = false;  // the capture was closed, so its length holds
  uint64_t droLength = 0;       // ms, as the header gives it
  uint64_t droTime = 0;         // ms, as the reading adds up
  uint64_t droLongWaits = 0;    // as written: the 01 bytes read as long waits
  uint64_t droRegister1Writes = 0;  // and as writes to register 0x01
};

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
};

/// Empties `song`, makes room for about `expectedWrites` Commands, appends
/// the opening Command, zeroes the counts of `report` and returns a writer
/// onto both. The song's playback rate becomes `rate`.
ImportWriter BeginImport(Song& song, CaptureReport& report,
                         uint64_t unitsPerSecond, uint16_t rate,
                         size_t expectedWrites);

/// Appends the write of `value` to `reg` at capture time `time` (never
/// earlier than the write before); a write to a register the OPL2 does not
/// have is dropped and counted instead. Returns false, and appends nothing,
/// when the song would pass kMaxImportTicks.
bool ImportWrite(ImportWriter& writer, uint64_t time, uint8_t reg,
                 uint8_t value);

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
