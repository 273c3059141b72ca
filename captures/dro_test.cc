#include "captures/dro.h"

#include <gtest/gtest.h>

#include "tests/capture_files.h"

namespace {

// The test codemap {0x20, 0xB0, 0x40}: indices 0 to 2; 3 and 4 are the
// short and the long delay. At 1000 Hz a tick is a millisecond.
const Bytes kWrite20 = {0x00, 0x01};

// As DOSBox wrote an OPL2: 01=20, 04=80, 20=01 plainly, then 01 00 01 a
// wait of 257 ms, B0=31, 01 00 a write of 0x00 to register 0x01, and a wait
// of 5 ms. Only that mix of waits and writes ends at the last byte with
// 262 ms; read with the codes, it waits 1057 ms first and runs past its end.
const Bytes kAsWrittenDump = {0x01, 0x20, 0x04, 0x80, 0x20, 0x01, 0x01, 0x00,
                              0x01, 0xB0, 0x31, 0x01, 0x00, 0x00, 0x04};
const Commands kAsWrittenSong = {{0x01, 0x20, 0},
                                 {0x04, 0x80, 0},
                                 {0x20, 0x01, 257},
                                 {0xB0, 0x31, 0},
                                 {0x01, 0x00, 5}};

// `data` behind DOSBox 0.62's header.
Bytes Dro062File(const Bytes& data, uint32_t ms, uint8_t hardware = 0) {
  Dro01 dro;
  dro.dosbox062 = true;
  dro.data = data;
  dro.ms = ms;
  dro.hardware = hardware;
  return Dro01File(dro);
}

// ReadDro for the tables every reader shares, its DRO record left out.
FormStatus ReadDroAlone(const uint8_t* data, size_t size, uint16_t rate,
                        Song& song, CaptureReport& report) {
  DroReport dro;
  return ReadDro(data, size, rate, song, report, dro);
}

Commands Opened(const Commands& song) {
  Commands opened = {{0, 0, 0}};
  opened.insert(opened.end(), song.begin(), song.end());
  return opened;
}

}  // namespace

TEST(DroTest, ImportsWritesAtTheTicksOfTheirTime) {
  Dro2 basic;
  basic.pairs = {0, 0x01, 3, 9, 1, 0x2A, 4, 0};
  Dro2 drift;  // four writes 1 ms apart at 560 Hz: ticks 0, 1, 1, 2
  drift.pairs = {0, 1, 3, 0, 0, 2, 3, 0, 0, 3, 3, 0, 0, 4};
  Dro2 silence;
  silence.pairs = {3, 4, 0, 1};
  Dro2 longWait;
  longWait.pairs = {0, 1, 4, 255};
  Dro2 opl3;
  opl3.hardware = 2;
  opl3.pairs = {0x80, 5, 0x81, 0x20, 0, 1};
  Dro2 unclosed;
  unclosed.ms = 0;
  unclosed.pairCount = 0;
  unclosed.pairs = {0, 1, 3, 1, 2, 0x7F, 0x07};
  Dro2 trailer;
  trailer.pairCount = 1;
  trailer.pairs = {0, 1, 0x7F, 0x7F};

  Dro01
      codes;  // waits 5 and 257, a dropped write to the second chip, an escape
  codes.data = {0x00, 4,    0x20, 0x01, 0x01, 0x00, 0x01, 0x03,
                0xB0, 0x20, 0x02, 0x04, 0x01, 0x20, 0xB0, 0x2A};
  codes.ms = 262;
  Dro01 unescaped;  // DOSBox's opening dump: 01 20 04 06 are register writes
  unescaped.data = {0x01, 0x20, 0x04, 0x06, 0x20, 0xD0, 0x21, 0xD1, 0x00, 9};
  unescaped.ms = 10;
  Dro01 escaped;  // the same bytes, where the length confirms the codes
  escaped.data = {0x01, 0x20, 0x04, 0x20, 0xD0};
  escaped.ms = 0x420 + 1;
  Dro01 oldHeader;
  oldHeader.oldHeader = true;
  oldHeader.data = {0x20, 0x01, 0xB0, 0x05, 0x00, 0x00};
  Dro01 asWritten;
  asWritten.data = kAsWrittenDump;
  asWritten.ms = 262;
  Dro01 nearest = asWritten;  // no reading lasts 265 ms; 262 is the nearest
  nearest.ms = 265;
  Dro01 stretches;  // long enough for the search to trace several stretches
  const int kRepeats = 3000;
  stretches.data = Repeat(kAsWrittenDump, kRepeats);
  stretches.ms = 262 * kRepeats;
  Commands stretchesSong = {{0, 0, 0}};
  for (int i = 0; i < kRepeats; ++i)
    stretchesSong.insert(stretchesSong.end(), kAsWrittenSong.begin(),
                         kAsWrittenSong.end());
  Dro2 absent;  // writes to 0x00, 0x06 and 0xF6, which the OPL2 does not have
  absent.codemap = {0x00, 0x06, 0x20, 0xF6};
  absent.shortDelay = 0x7E;
  absent.longDelay = 0x7F;
  absent.pairs = {0, 0x08, 1, 0x01, 2, 0x01, 3, 0x02, 0x7E, 1};
  Dro2 codemap128;  // every index up to 0x7F names a register
  codemap128.codemap = Bytes(128, 0x40);
  codemap128.codemap[127] = 0x20;
  codemap128.shortDelay = 0xFE;
  codemap128.longDelay = 0xFF;
  codemap128.pairs = {0x7F, 0x01, 0x00, 0x02};
  Dro01 cutOff;  // not closed: the last command is cut off and ignored
  cutOff.ms = 0;
  cutOff.dataLength = 0;
  cutOff.data = {0x20, 0x01, 0x00, 0x02, 0x01, 0x05};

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
          {"0.1 on an OPL2 as DOSBox wrote it, each 01 read on its own",
           Dro01File(asWritten), 1000, Opened(kAsWrittenSong), 5, 0},
          {"0.1 on an OPL2 without an exact reading: the nearest",
           Dro01File(nearest), 1000, Opened(kAsWrittenSong), 5, 0},
          {"0.1 read in stretches", Dro01File(stretches), 1000, stretchesSong,
           5 * kRepeats, 0},
          {"DOSBox 0.62's header, without a version",
           Dro062File(kAsWrittenDump, 262), 1000, Opened(kAsWrittenSong), 5, 0},
          {"writes to registers the OPL2 does not have dropped",
           Dro2File(absent),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 2}},
           1,
           3},
          {"a codemap of 128",
           Dro2File(codemap128),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 0}, {0x40, 0x02, 0}},
           2,
           0},
          {"unclosed 0.1 ignores a cut-off command",
           Dro01File(cutOff),
           1000,
           {{0, 0, 0}, {0x20, 0x01, 3}},
           1,
           0},
      },
      ReadDroAlone);
}

TEST(DroTest, ReportsTheCaptureItRead) {
  Dro2 opl3;
  opl3.hardware = 2;
  opl3.pairs = {1, 0x20};
  Dro01 unescaped;
  unescaped.hardware = 1;
  unescaped.data = {0x01, 0x20, 0x04, 0x06, 0x00, 0};
  unescaped.ms = 1;
  Dro01 asWritten;
  asWritten.data = kAsWrittenDump;
  asWritten.ms = 265;
  Dro01 dualUnescaped = unescaped;
  dualUnescaped.hardware = 2;
  Dro01 unclosed;
  unclosed.ms = 0;
  unclosed.dataLength = 0;
  unclosed.data = {0xB0, 0x1F};  // no key-on bit: no note on the first channel
  const struct {
    const char* name;
    Bytes file;
    unsigned major, minor;
    CaptureChip chip;
    bool keyed;
    DroReadingKind reading;
    bool lengthKnown;
    uint64_t time, length, longWaits, register1Writes;
    bool oldest;
  } cases[] = {
      {"2.0", Dro2File(opl3), 2, 0, CaptureChip::kOpl3, true,
       DroReadingKind::kDocumented, false, 0, 0, 0, 0, false},
      {"0.1 unescaped", Dro01File(unescaped), 0, 1, CaptureChip::kOpl3, false,
       DroReadingKind::kUnescaped, true, 1, 1, 0, 0, false},
      {"0.1 as written", Dro01File(asWritten), 0, 1, CaptureChip::kOpl2, true,
       DroReadingKind::kAsWritten, true, 262, 265, 1, 2, false},
      {"0.62", Dro062File({0x20, 0x01, 0x00, 0x04}, 5, 1), 0, 1,
       CaptureChip::kOpl3, false, DroReadingKind::kDocumented, true, 5, 5, 0, 0,
       true},
      {"0.62, dual OPL2", Dro062File({0x20, 0x01, 0x00, 0x04}, 5, 2), 0, 1,
       CaptureChip::kOpl2, false, DroReadingKind::kDocumented, true, 5, 5, 0, 0,
       true},
      // Only a single OPL2's captures are searched for DOSBox's own reading,
      // which here would also land on the length.
      {"0.1 dual OPL2 unescaped", Dro01File(dualUnescaped), 0, 1,
       CaptureChip::kOpl2, false, DroReadingKind::kUnescaped, true, 1, 1, 0, 0,
       false},
      {"0.1 not closed", Dro01File(unclosed), 0, 1, CaptureChip::kOpl2, false,
       DroReadingKind::kDocumented, false, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    CaptureReport report;
    DroReport dro;
    ASSERT_EQ(
        FormError::kNone,
        ReadDro(c.file.data(), c.file.size(), 560, song, report, dro).error);
    EXPECT_EQ(CaptureForm::kDro, report.form);
    EXPECT_EQ(c.major, report.versionMajor);
    EXPECT_EQ(c.minor, report.versionMinor);
    EXPECT_EQ(c.chip, report.chip);
    EXPECT_EQ(c.keyed, report.firstChannelKeyed);
    EXPECT_EQ(c.reading, dro.reading);
    if (c.major != 0) continue;
    EXPECT_EQ(c.lengthKnown, dro.lengthKnown);
    EXPECT_EQ(c.time, dro.time);
    EXPECT_EQ(c.length, dro.length);
    EXPECT_EQ(c.longWaits, dro.longWaits);
    EXPECT_EQ(c.register1Writes, dro.register1Writes);
    EXPECT_EQ(c.oldest, dro.oldestHeader);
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
  pastEnd.pairCount = 2;
  Dro2 index;
  index.pairs = {0, 1, 5, 1};
  Dro2 onePast;  // the delay codes out of the way: index 3 is one past
  onePast.shortDelay = 0x7E;
  onePast.longDelay = 0x7F;
  onePast.pairs = {3, 1};
  Dro2 bankIndex;
  bankIndex.pairs = {0x85, 1};
  Dro2 endless;  // 1001 waits of 65.5 s pass 2^32 ticks at 65535 Hz
  endless.pairs = Repeat({4, 255}, 1001);
  Bytes endlessFile = Dro2File(endless);

  Bytes v01 = Dro01File(Dro01{});
  Dro01 v01Past;
  v01Past.data = kWrite20;
  v01Past.dataLength = 4;
  Dro01 v01Hardware;
  v01Hardware.hardware = 3;
  Dro01 v01Cut;
  v01Cut.data = {0x20, 0x01, 0x00};
  // Two non-zero bytes after the hardware byte, then a zero: the 4-byte
  // field, whose high bytes are then not 0.
  Dro01 twoNonZero;
  twoNonZero.oldHeader = true;
  twoNonZero.data = {0x20, 0x01, 0x00, 0x04};
  Dro01 noData;  // closed with a length, but not one byte of data
  noData.ms = 1000;
  noData.dataLength = 0;
  noData.data = {0x20, 0x01};
  Bytes oldestCut = Dro062File({0x20, 0x01}, 5);
  oldestCut.resize(oldestCut.size() - 1);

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
          {"index one past the codemap",
           Dro2File(onePast),
           FormError::kDroCodemapIndex,
           {29, 3, 3}},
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
          {"0.1 header told by two non-zero bytes",
           Dro01File(twoNonZero),
           FormError::kDroHardware,
           {0x012000}},
          {"0.1 with a length in ms but no data",
           Dro01File(noData),
           FormError::kDroNoData,
           {1000}},
          {"DOSBox 0.62's header with its data cut short",
           oldestCut,
           FormError::kDataPastEnd,
           {19, 18}},
      },
      ReadDroAlone);
  Song song;
  CaptureReport report;
  // The oldest header is 17 bytes: a file of 16 is no DRO, whatever the byte
  // after it in memory would make of it.
  Bytes sixteen = Join<uint8_t>({Bytes(v2.begin(), v2.begin() + 8), U32(5),
                                 U32(1), Bytes{0}});
  EXPECT_EQ(FormError::kDroVersion,
            ReadDroAlone(sixteen.data(), 16, 1000, song, report).error);
  FormStatus error =
      ReadDroAlone(endlessFile.data(), endlessFile.size(), 65535, song, report);
  EXPECT_EQ(FormError::kImportTooLong, error.error);
  EXPECT_EQ(kMaxImportTicks, error.first);
  EXPECT_EQ(0u, song.size());
}
