#ifndef QUILLBARROW_TESTS_ADPLUG_CAPTURE_READER_H_
#define QUILLBARROW_TESTS_ADPLUG_CAPTURE_READER_H_

// A second reading of OPL captures, written for the tests from the formats'
// documentation and sharing no code with the tool's importer. It is the
// reference wherever AdPlug's own players misread a capture, and elsewhere
// it must agree with them. Kept short and literal on purpose.
//
// Read from the first chip, or the first bank of an OPL3, as an IMF song
// can hold no more:
// - DRO 2.0: pairs (index, value) after a codemap; the short- and
//   long-delay codes wait value + 1 and (value + 1) * 256 ms; bit 7 of any
//   other index selects the second chip.
// - DRO 0.1 (and DOSBox 0.62's header without a version): byte codes 00 n
//   (wait n + 1 ms), 01 lo hi (wait the u16 + 1), 02/03 (first/second
//   chip), 04 r v (escaped write), r v (write), where that sums to the
//   length in the header. Else, on an OPL2, as DOSBox wrote it: every
//   register plainly, each 01 a wait or a write of 0x00 or 0x20 to register
//   0x01, the reading that ends at the data's last byte nearest the length;
//   on the others, 01 and 04 as plain writes where that sums to the length.
// - RAW: pairs (value, register) timed by the PC timer: register 0 waits
//   value ticks (0: 256) of clock cycles each; register 2 with value 0 is
//   followed by a new u16 clock, with 1/2 selects the first/second chip;
//   FF FF ends the data.
// - VGM, plain or gzip-compressed: the YM3812 (0x5A), YM3526 (0x5B) and
//   YMF262 first bank (0x5E) writes, waits counted in samples of 44100 Hz;
//   the data is played once, up to 0x66 or its end.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/adplug/timeline.h"

struct CaptureReading {
  std::string form;   // "DRO 2.0", "DRO 0.1", "RAW", "VGM" or "VGZ"
  Timeline timeline;  // rate: the form's time units per second
  // The length the header gives (DRO in ms, VGM in samples), when it does.
  bool declaresLength = false;
  uint64_t declaredLength = 0;
  // Why AdPlug 2.3.3's player for the form misplays this capture, or "";
  // several reasons are joined by "; ".
  std::string adplugMisreads;
  bool adplugCannotOpen = false;  // AdPlug 2.3.3 refuses the file outright
};

/// Reads the capture `file` into `reading`. Returns "" on success, else what
/// is wrong with the file; never reads outside it.
std::string ReadCapture(const std::vector<uint8_t>& file,
                        CaptureReading& reading);

#endif  // QUILLBARROW_TESTS_ADPLUG_CAPTURE_READER_H_
