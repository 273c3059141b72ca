/*
 * Feeds ReadDro small captures of both versions and checks the Commands it writes, the report it
 * fills in and the errors it returns. Each capture starts as a Dro2 or Dro01, whose fields a test
 * sets before Dro2File or Dro01File makes the bytes. The offsets expected in the errors count from
 * the start of the file, with 26 header bytes before a 2.0 codemap and 24 before the 0.1 data.
 */
#include "forms/dro.h"

#include <gtest/gtest.h>

#include "tests/capture_files.h"

namespace {

// The test codemap {0x20, 0xB0, 0x40}: indices 0 to 2; 3 and 4 are the
// short and the long delay. At 1000 Hz a tick is a millisecond.
const Bytes kWrite20 = {0x00, 0x01};

}  // namespace

TEST(DroTest, ImportsWritesAtTheTicksOfTheirTime) {
  Dro2 basic;
  // The last wait, 256 ms, has no write after it and ends up as the delay of the last Command.
  basic.pairs = {0, 0x01, 3, 9, 1, 0x2A, 4, 0};
  Dro2 drift;  // four writes 1 ms apart at 560 Hz: ticks 0, 1, 1, 2
  // The times 0, 0.56, 1.12 and 1.68 ticks round to 0, 1, 1 and 2, which gives delays of 1, 0 and
  // 1. Rounding each 0.56 by itself would give 3 ticks instead of 2.
  drift.pairs = {0, 1, 3, 0, 0, 2, 3, 0, 0, 3, 3, 0, 0, 4};
  Dro2 silence;
  silence.pairs = {3, 4, 0, 1};
  Dro2 longWait;
  // 65536 ticks, one more than a Command's delay can hold, so the last tick needs a Command of its
  // own.
  longWait.pairs = {0, 1, 4, 255};
  Dro2 opl3;
  opl3.hardware = 2;
  opl3.pairs = {0x80, 5, 0x81, 0x20, 0, 1};
  Dro2 unclosed;
  unclosed.ms = 0;
  unclosed.pairCount = 0;
  // With both counts 0 the 7 bytes are cut to 3 pairs, and the lone 0x07 is ignored.
  unclosed.pairs = {0, 1, 3, 1, 2, 0x7F, 0x07};
  Dro2 trailer;
  trailer.pairCount = 1;
  // 0x7F would be refused as a codemap index if the walk went past the one pair counted.
  trailer.pairs = {0, 1, 0x7F, 0x7F};

  Dro01
      codes;  // waits 5 and 257, a dropped write to the second chip, an escape
  codes.data = {0x00, 4,    0x20, 0x01, 0x01, 0x00, 0x01, 0x03,
                0xB0, 0x20, 0x02, 0x04, 0x01, 0x20, 0xB0, 0x2A};
  codes.ms = 262;
  Dro01 unescaped;  // DOSBox's opening dump: 01 20 04 06 are register writes
  // Read with the codes, 01 20 04 would wait 1057 ms and the final 9 would lack its second byte;
  // as plain writes the data comes out even and waits 10 ms.
  unescaped.data = {0x01, 0x20, 0x04, 0x06, 0x20, 0xD0, 0x21, 0xD1, 0x00, 9};
  unescaped.ms = 10;
  Dro01 escaped;  // the same bytes, where the length confirms the codes
  // As plain writes the last byte, 0xD0, would be half a command, so only the reading with the
  // codes can match.
  escaped.data = {0x01, 0x20, 0x04, 0x20, 0xD0};
  escaped.ms = 0x420 + 1;
  Dro01 oldHeader;
  oldHeader.oldHeader = true;
  // The first three bytes are all nonzero, which is what marks the older header.
  oldHeader.data = {0x20, 0x01, 0xB0, 0x05, 0x00, 0x00};
  Dro01 cutOff;  // not closed: the last command is cut off and ignored
  cutOff.ms = 0;
  cutOff.dataLength = 0;
  cutOff.data = {0x20, 0x01, 0x00, 0x02, 0x01, 0x05};

  // A row holds a name, the file, the rate, the Commands as register, value and the delay after
  // them, then the numbers of writes kept and dropped.
  ExpectImports(
      {
          {"2.0 writes and waits",
           Dro2File(basic),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 10}, {0xB0, 0x2A, 256}},
           2,
           0},
          {"each write rounded, not each delay",
           Dro2File(drift),
           560,
           {{0, 0, 0}, {0x20, 1, 1}, {0x20, 2, 0}, {0x20, 3, 1}, {0x20, 4, 0}},
           4,
           0},
          {"leading silence in the opening Command",
           Dro2File(silence),
           1000,
           {{0, 0, 5}, {0x20, 1, 0}},
           1,
           0},
          {"a long wait goes on in a filler",
           Dro2File(longWait),
           1000,
           {{0, 0, 0}, {0x20, 1, 65535}, {0, 0, 1}},
           1,
           0},
          {"OPL3 second bank dropped",
           Dro2File(opl3),
           1000,
           {{0, 0, 0}, {0x20, 1, 0}},
           1,
           2},
          {"unclosed 2.0 read to the end of the file",
           Dro2File(unclosed),
           1000,
           {{0, 0, 0}, {0x20, 1, 2}, {0x40, 0x7F, 0}},
           2,
           0},
          {"bytes after the pairs ignored",
           Dro2File(trailer),
           1000,
           {{0, 0, 0}, {0x20, 1, 0}},
           1,
           0},
          {"0.1 codes",
           Dro01File(codes),
           1000,
           {{0, 0, 5}, {0x20, 0x01, 257}, {0x01, 0x20, 0}, {0xB0, 0x2A, 0}},
           3,
           1},
          {"0.1 unescaped writes the length confirms",
           Dro01File(unescaped),
           1000,
           {{0, 0, 0},
            {0x01, 0x20, 0},
            {0x04, 0x06, 0},
            {0x20, 0xD0, 0},
            {0x21, 0xD1, 10}},
           4,
           0},
          {"0.1 codes the length confirms",
           Dro01File(escaped),
           1000,
           {{0, 0, 1057}, {0x20, 0xD0, 0}},
           1,
           0},
          {"0.1 with a 1-byte hardware field",
           Dro01File(oldHeader),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 0}, {0xB0, 0x05, 1}},
           2,
           0},
          {"unclosed 0.1 ignores a cut-off command",
           Dro01File(cutOff),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 3}},
           1,
           0},
      },
      ReadDro);
}

TEST(DroTest, ReportsTheCaptureItRead) {
  Dro2 opl3;
  opl3.hardware = 2;
  // Index 1 is register 0xB0, and 0x20 there is the key-on bit, so the first channel counts as
  // keyed.
  opl3.pairs = {1, 0x20};
  Dro01 unescaped;
  unescaped.hardware = 1;
  unescaped.data = {0x01, 0x20, 0x04, 0x06, 0x00, 0};
  unescaped.ms = 1;
  const struct {
    Bytes file;
    unsigned major, minor;
    CaptureChip chip;
    bool keyed, unescaped;
  } cases[] = {
      {Dro2File(opl3), 2, 0, ChipOpl3, true, false},
      {Dro01File(unescaped), 0, 1, ChipOpl3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    Song song;
    CaptureReport report;
    ASSERT_EQ(FormError::kNone,
              ReadDro(c.file.data(), c.file.size(), 560, song, report).error);
    EXPECT_EQ(CaptureDro, report.form);
    EXPECT_EQ(c.major, report.versionMajor);
    EXPECT_EQ(c.minor, report.versionMinor);
    EXPECT_EQ(c.chip, report.chip);
    EXPECT_EQ(c.keyed, report.firstChannelKeyed);
    EXPECT_EQ(c.unescaped, report.unescapedWrites);
  }
}

TEST(DroTest, RefusesMalformedCaptures) {
  Bytes v2 = Dro2File(Dro2{});
  Dro2 hardware;
  hardware.hardware = 3;
  Dro2 compressed;
  compressed.compression = 1;
  Dro2 longCodemap;
  longCodemap.codemap = Bytes(129, 0x20);
  Dro2 cutCodemap;
  cutCodemap.codemap = Bytes(10, 0x20);
  Bytes codemapFile = Dro2File(cutCodemap);
  codemapFile.resize(30);
  Dro2 pastEnd;
  pastEnd.pairs = kWrite20;
  // Two pairs would end at 26 + 3 + 4 = 33, but the file stops at 31.
  pastEnd.pairCount = 2;
  Dro2 index;
  index.pairs = {0, 1, 5, 1};
  Dro2 bankIndex;
  // Without its high bit 0x85 is entry 5, past the 3 there are; it is refused although the write
  // would be dropped anyway.
  bankIndex.pairs = {0x85, 1};
  Dro2 endless;  // 1001 waits of 65.5 s pass 2^32 ticks at 65535 Hz
  // 1000 waits make 65536 s, or 4294901760 ticks, still under 2^32, so the last one goes over.
  // With no write in the data, only the closing EndImport can notice.
  endless.pairs = Repeat({4, 255}, 1001);
  Bytes endlessFile = Dro2File(endless);

  Bytes v01 = Dro01File(Dro01{});
  Dro01 v01Past;
  v01Past.data = kWrite20;
  v01Past.dataLength = 4;
  Dro01 v01Hardware;
  v01Hardware.hardware = 3;
  Dro01 v01Cut;
  // The short delay at byte 26 lacks its count; in a closed capture that is an error and not a
  // tail to ignore.
  v01Cut.data = {0x20, 0x01, 0x00};

  ExpectRefusals(
      {
          {"signature alone",
           Bytes(v2.begin(), v2.begin() + 8),
           FormError::kHeaderCutShort,
           {12, 8}},
          {"2.0 header cut short",
           Bytes(v2.begin(), v2.begin() + 20),
           FormError::kHeaderCutShort,
           {26, 20}},
          {"version 1.0",
           Join<uint8_t>({Bytes(v2.begin(), v2.begin() + 8), U16(1), U16(0),
                          Bytes(20, 0)}),
           FormError::kDroVersion,
           {1, 0}},
          {"2.0 hardware 3", Dro2File(hardware), FormError::kDroHardware, {3}},
          {"2.0 compressed",
           Dro2File(compressed),
           FormError::kDroLayout,
           {0, 1}},
          {"codemap of 129",
           Dro2File(longCodemap),
           FormError::kDroCodemapTooLong,
           {129}},
          {"codemap cut short",
           codemapFile,
           FormError::kHeaderCutShort,
           {36, 30}},
          {"pairs past the end",
           Dro2File(pastEnd),
           FormError::kDataPastEnd,
           {33, 31}},
          {"index past the codemap",
           Dro2File(index),
           FormError::kDroCodemapIndex,
           {31, 5, 3}},
          {"second-bank index past the codemap",
           Dro2File(bankIndex),
           FormError::kDroCodemapIndex,
           {29, 5, 3}},
          {"0.1 header cut short",
           Bytes(v01.begin(), v01.begin() + 20),
           FormError::kHeaderCutShort,
           {24, 20}},
          {"0.1 data past the end",
           Dro01File(v01Past),
           FormError::kDataPastEnd,
           {28, 26}},
          {"0.1 hardware 3",
           Dro01File(v01Hardware),
           FormError::kDroHardware,
           {3}},
          {"0.1 command cut off by its data length",
           Dro01File(v01Cut),
           FormError::kCommandCutShort,
           {26}},
      },
      ReadDro);
  // Rows of the table carry no rate, and this case needs 65535 Hz, so it runs alone.
  Song song;
  CaptureReport report;
  FormStatus error =
      ReadDro(endlessFile.data(), endlessFile.size(), 65535, song, report);
  EXPECT_EQ(FormError::kImportTooLong, error.error);
  EXPECT_EQ(kMaxImportTicks, error.first);
  EXPECT_EQ(0u, song.size());
}
