// The test's own capture reader on small captures, for what AdPlug's players
// cannot confirm on the real ones, and the mapping of a capture's time onto
// the ticks of a song.

#include "tests/adplug/capture_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/adplug/timeline.h"
#include "tests/capture_files.h"
#include "tests/test_util.h"

namespace {

// Captures built with the shared test builders, whose DRO 2.0 codemap is
// 0x20, 0xB0, 0x40 with the delay codes 0x03 and 0x04 after it.
Bytes Dro2Capture(const Bytes& pairs, uint32_t milliseconds) {
  Dro2 dro;
  dro.pairs = pairs;
  dro.ms = milliseconds;
  return Dro2File(dro);
}

Bytes Dro01Capture(const Bytes& data, uint32_t milliseconds,
                   bool oneByteHardware, bool dosbox062 = false) {
  Dro01 dro;
  dro.data = data;
  dro.ms = milliseconds;
  dro.oldHeader = oneByteHardware;
  dro.dosbox062 = dosbox062;
  return Dro01File(dro);
}

Bytes VgmCapture(const Bytes& data, uint32_t samples) {
  Vgm vgm;
  vgm.data = data;
  Bytes file = VgmFile(vgm);
  SetU32(file, 0x18, samples);  // the total samples
  return file;
}

Bytes WithoutEnd(Bytes file, size_t bytes) {
  file.resize(file.size() - bytes);
  return file;
}

// Writes 20=01 to the YM3812, waits 1, 16 and 5 samples (which AdPlug
// drops), writes B0=31 to the YM3526, waits 735 samples and writes 40=3F to
// the YMF262's first bank. The second YM3812 (0xAA) and the second bank
// (0x5F) are dropped; a data block and another chip's command, which both
// hold bytes that look like writes, are stepped over; nothing after 0x66 is
// played.
const Bytes kVgmData = {0x5A, 0x20, 0x01, 0x70, 0x7F, 0x61, 0x05, 0x00, 0xAA,
                        0x20, 0x07, 0x5F, 0x20, 0x07, 0x67, 0x66, 0x00, 0x02,
                        0x00, 0x00, 0x00, 0x5A, 0x20, 0x4F, 0x5A, 0x5B, 0xB0,
                        0x31, 0x62, 0x5E, 0x40, 0x3F, 0x66, 0x5A, 0x20, 0x02};
const char kVgmRead[] =
    "rate 44100 Hz, 3 instants, length 757 ticks\n"
    "0: 20=01\n"
    "22: b0=31 | keys b0=31\n"
    "757: 40=3f\n";

// DOSBox's dump of the chip as doofus.dro opens: registers 0x01 and 0x04
// unescaped, then 0x20, a wait of 5 ms and a key-on. Read with 01 as a long
// delay and 04 as the escape, it waits 1057 ms first.
const Bytes kUnescapedDump = {0x01, 0x20, 0x04, 0x06, 0x20,
                              0xD0, 0x00, 0x04, 0xB0, 0x31};

// As DOSBox wrote an OPL2: 01=20, 04=80, 20=01 plainly, then 01 00 01 a
// wait of 257 ms, B0=31, 01 00 a write of 0x00 to register 0x01, and a
// wait of 5 ms: only that mix ends at the last byte with 262 ms.
const Bytes kAsWrittenDump = {0x01, 0x20, 0x04, 0x80, 0x20, 0x01, 0x01, 0x00,
                              0x01, 0xB0, 0x31, 0x01, 0x00, 0x00, 0x04};

struct ReaderCase {
  const char* name;
  Bytes file;
  std::string timeline;  // as DescribeTimeline gives it
  std::string adplugMisreads;
};

}  // namespace

TEST(CaptureReaderTest, ReadsEachFormAsDocumented) {
  const std::string kAsWritten =
      "DOSBox wrote every register of its OPL2 unescaped, and AdPlug reads "
      "its 01 to 04 bytes as codes";
  const std::string kShortWaits =
      "AdPlug 2.3.3 drops its 3 waits under 40 "
      "samples; AdPlug 2.3.3 does not play "
      "YM3526 data";
  const ReaderCase cases[] = {
      {"DRO 2.0: short and long delays, the second chip dropped",
       Dro2Capture({0x00, 0x01, 0x03, 0x04, 0x01, 0x31, 0x80, 0x07, 0x04, 0x00,
                    0x01, 0x11},
                   261),
       "rate 1000 Hz, 3 instants, length 261 ticks\n"
       "0: 20=01\n"
       "5: b0=31 | keys b0=31\n"
       "261: b0=11 | keys b0=11\n",
       ""},
      {"DRO 0.1: escaped writes, both delays, the second chip dropped",
       Dro01Capture({0x04, 0x01, 0x20, 0x00, 0x04, 0x01, 0x00, 0x01, 0xB0, 0x31,
                     0x03, 0x20, 0x07, 0x02, 0x20, 0x01},
                    262, false),
       "rate 1000 Hz, 2 instants, length 262 ticks\n"
       "0: 01=20\n"
       "262: 20=01 b0=31 | keys b0=31\n",
       ""},
      {"DRO 0.1: DOSBox's unescaped dump, as its length confirms",
       Dro01Capture(kUnescapedDump, 5, true),
       "rate 1000 Hz, 2 instants, length 5 ticks\n"
       "0: 01=20 04=06 20=d0\n"
       "5: b0=31 | keys b0=31\n",
       kAsWritten},
      {"DRO 0.1: as DOSBox wrote it, each 01 a wait or a write",
       Dro01Capture(kAsWrittenDump, 262, false),
       "rate 1000 Hz, 2 instants, length 262 ticks\n"
       "0: 01=20 04=80 20=01\n"
       "257: 01=00 b0=31 | keys b0=31\n",
       kAsWritten},
      {"DRO 0.1: no reading exact, the nearest taken",
       Dro01Capture(kAsWrittenDump, 265, false),
       "rate 1000 Hz, 2 instants, length 262 ticks\n"
       "0: 01=20 04=80 20=01\n"
       "257: 01=00 b0=31 | keys b0=31\n",
       kAsWritten},
      {"DRO 0.1 behind DOSBox 0.62's header",
       Dro01Capture({0x20, 0x01, 0x00, 0x04, 0xB0, 0x31}, 5, true, true),
       "rate 1000 Hz, 2 instants, length 5 ticks\n"
       "0: 20=01\n"
       "5: b0=31 | keys b0=31\n",
       "AdPlug 2.3.3 cannot open DOSBox 0.62's header"},
      {"DRO 0.1: the same bytes with codes, as their length confirms",
       Dro01Capture(kUnescapedDump, 1057, false),
       "rate 1000 Hz, 1 instants, length 1057 ticks\n"
       "1057: 06=20 b0=31 | keys b0=31\n",
       ""},
      {"RAW: a clock change, a wait of 0, the second chip, the end mark",
       RawFile(1000, {0x01, 0x20, 0x02, 0x00, 0x00, 0x02, 0xF4, 0x01,
                      0x00, 0x00, 0x02, 0x02, 0x07, 0x20, 0x01, 0x02,
                      0x31, 0xB0, 0xFF, 0xFF, 0x01, 0x40}),
       "rate 1193180 Hz, 2 instants, length 130000 ticks\n"
       "0: 20=01\n"
       "130000: b0=31 | keys b0=31\n",
       ""},
      {"VGM: short waits summed, other chips and commands stepped over",
       VgmCapture(kVgmData, 757), kVgmRead, kShortWaits},
      {"VGZ: the same, compressed", Gzip(VgmCapture(kVgmData, 757)), kVgmRead,
       "AdPlug 2.3.3 cannot open gzip-compressed VGM; " + kShortWaits},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureReading reading;
    ASSERT_EQ("", ReadCapture(c.file, reading));
    EXPECT_EQ(c.timeline, DescribeTimeline(reading.timeline));
    EXPECT_EQ(c.adplugMisreads, reading.adplugMisreads);
    if (reading.declaresLength && reading.declaredLength != 265) {
      EXPECT_EQ(reading.declaredLength, reading.timeline.length);
    }
  }
}

TEST(CaptureReaderTest, RefusesWhatItCannotRead) {
  const struct {
    Bytes file;
    std::string problem;
  } cases[] = {
      {Dro2Capture({0x00, 0x01, 0x05, 0x01}, 0),
       "the pair at 31 indexes past its codemap"},
      {Dro01Capture({0x00, 0x04, 0x20}, 5, false),
       "no reading of its data ends at its last byte"},
      {RawFile(1000, {0x00, 0x02, 0xF4}), "its last clock change is cut short"},
      {VgmCapture({0x5A, 0x20}, 0), "its last command is cut short"},
      {WithoutEnd(Gzip(VgmCapture(kVgmData, 757)), 9),
       "its gzip stream is broken"},
      {Gzip(Bytes(10, 'x')), "its gzip stream holds no VGM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    CaptureReading reading;
    EXPECT_EQ(c.problem, ReadCapture(c.file, reading));
  }
}

TEST(CaptureReaderTest, EachInstantLandsOnTheTickNearestItsTime) {
  // Instants at 0, 1, 2, 3 and 5 ms and the end at 6 ms are 0, 0.56, 1.12,
  // 1.68, 2.8 and 3.36 ticks at 560 Hz: the key-on at 1 ms and the key-off
  // at 2 ms join one instant, in their order.
  CaptureReading reading;
  ASSERT_EQ("",
            ReadCapture(Dro2Capture({0x00, 0x01, 0x03, 0x00, 0x01, 0x31, 0x03,
                                     0x00, 0x01, 0x11, 0x03, 0x00, 0x01, 0x31,
                                     0x03, 0x01, 0x00, 0x02, 0x03, 0x00},
                                    6),
                        reading));
  const Commands nearest = {{0x20, 0x01, 1},
                            {0xB0, 0x31, 0},
                            {0xB0, 0x11, 1},
                            {0xB0, 0x31, 1},
                            {0x20, 0x02, 0}};
  const Commands roundedDown = {{0x20, 0x01, 0},
                                {0xB0, 0x31, 1},
                                {0xB0, 0x11, 0},
                                {0xB0, 0x31, 1},
                                {0x20, 0x02, 1}};
  Timeline song, wrong;
  ASSERT_EQ("", RecordTimeline(PlainFile(nearest), "song.imf", song));
  ASSERT_EQ("", RecordTimeline(PlainFile(roundedDown), "song.imf", wrong));
  // AdPlug's IMF player sets register 0x01 before it plays; the capture
  // never wrote it.
  Timeline expected = AtRate(Rebased(reading.timeline, song.initial), 560);
  EXPECT_EQ("", CompareTimelines(expected, song, CompareOptions{}));
  EXPECT_EQ(
      "tick 0 (reference instant 0, candidate instant 0), registers "
      "reference vs candidate: b0: 00 vs 31",
      CompareTimelines(expected, wrong, CompareOptions{}));
}
