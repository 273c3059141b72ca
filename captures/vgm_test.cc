/*
 * Checks the VGM reader, its gzip-wrapped form and the inflating beneath them, using files built
 * in memory. The VGM tests start from a default Vgm, change the fields or bytes a case is about,
 * and compare the commands, report or error that ReadVgm gives. The VGZ tests wrap such files with
 * Gzip and go through ReadVgz, so they cover the step from inflated bytes to the VGM reader as
 * well. The last test calls InflateGzip directly to pin down its limit.
 */
#include "captures/vgm.h"

#include <gtest/gtest.h>

#include "captures/gzip.h"
#include "captures/vgz.h"
#include "tests/capture_files.h"

namespace {

// Bit 30 of a clock field. The reader masks it off before using the clock, so setting it must
// change neither the chip chosen nor the clock reported.
constexpr uint32_t kTwoChips = 0x40000000;
constexpr uint32_t kOpl3Clock = 14318180;

// The other fields keep their defaults, which the cases below rely on: version 1.51, a YM3812 at
// its usual clock, and data starting at 0x80.
Bytes VgmWith(const Bytes& data) {
  Vgm vgm;
  vgm.data = data;
  return VgmFile(vgm);
}

}  // namespace

TEST(VgmTest, ImportsTheOplWritesAtTheTicksOfTheirSamples) {
  // Holds one 5A write among commands of many lengths, so a wrong length puts the walk out of
  // step. The data block, for example, takes 1 + 6 + 3 = 10 bytes, and a 93 taken one byte too
  // short would leave a 00 to be read as a command, which has no known length.
  Bytes otherChips =
      Join<uint8_t>({{0x50, 0x9F, 0x67, 0x66, 0x00},
                     U32(3),
                     {1, 2, 3, 0x5A, 0x20, 0x01},
                     {0xC0, 1, 2, 3, 0xE0, 1, 2, 3, 4, 0x93},
                     Bytes(10, 0),
                     {0x68},
                     Bytes(11, 0),
                     {0x4F, 0x00, 0x30, 0x00, 0x41, 0x00, 0x00, 0x61},
                     U16(5)});
  // Only the final 5A belongs to the imported YM3812; AA, 5B and 5E are OPL writes for other
  // chips, hence one write kept and three dropped.
  Vgm dual;
  dual.ym3812 = 3579545 | kTwoChips;
  dual.data = {0xAA, 0x20, 0x01, 0x5B, 0x20, 0x02,
               0x5E, 0x20, 0x03, 0x5A, 0x20, 0x04};
  // A zero YM3812 clock makes the choice fall to the YM3526, which turns the roles round: 5B is
  // kept and 5A dropped.
  Vgm opl;
  opl.ym3812 = 0;
  opl.ym3526 = 3579545;
  opl.data = {0x5B, 0x20, 0x01, 0x5A, 0x20, 0x02};
  Vgm opl3;
  opl3.ym3812 = 0;
  opl3.ymf262 = kOpl3Clock;
  opl3.data = {0x5E, 0x20, 0x01, 0x5F, 0x05, 0x01, 0x5E, 0xB0, 0x20};
  // If the walk ran on into the tag, it would step over 47 64 33 and then refuse 20 as an unknown
  // command, so the import succeeds only when the data ends at the tag.
  Vgm tagged;
  tagged.data = Join<uint8_t>({{0x5A, 0x20, 0x01, 0x61}, U16(10)});
  tagged.tag = {'G', 'd', '3', ' ', 0x5A, 0x20, 0x02};

  // At 44100 Hz a tick is one sample, so the delays can be read straight from the waits. In the
  // 560 Hz case the writes fall at 9.33, 18.67 and 28 ticks, rounded to 9, 19 and 28, which gives
  // delays of 9, 10 and 9; rounding each delay by itself would give 9 three times and lose a tick.
  // Silence before the first write goes into the delay of the empty leading command.
  ExpectImports(
      {
          {"every kind of wait",
           VgmWith(Join<uint8_t>({{0x5A, 0x20, 0x01, 0x61},
                                  U16(1000),
                                  {0x62, 0x63, 0x70, 0x7F, 0x80, 0x8F, 0x5A,
                                   0xB0, 0x2A, 0x66, 0x5A, 0x40, 0x00}})),
           44100,
           {{0, 0, 0},
            {0x20, 0x01, 1000 + 735 + 882 + 1 + 16 + 0 + 15},
            {0xB0, 0x2A, 0}},
           2,
           0},
          {"each write rounded, not each delay",  // 60 Hz frames at 560
                                                  // Hz: 9.33 ticks
           VgmWith({0x5A, 0x20, 1, 0x62, 0x5A, 0x20, 2, 0x62, 0x5A, 0x20, 3,
                    0x62, 0x5A, 0x20, 4}),
           560,
           {{0, 0, 0}, {0x20, 1, 9}, {0x20, 2, 10}, {0x20, 3, 9}, {0x20, 4, 0}},
           4,
           0},
          {"other chips stepped over whole",
           VgmWith(otherChips),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 5}},
           1,
           0},
          {"second chip and other OPLs dropped",
           VgmFile(dual),
           44100,
           {{0, 0, 0}, {0x20, 0x04, 0}},
           1,
           3},
          {"YM3526 without a YM3812",
           VgmFile(opl),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 0}},
           1,
           1},
          {"YMF262 first bank",
           VgmFile(opl3),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 0}, {0xB0, 0x20, 0}},
           2,
           1},
          {"data ends at the GD3 tag",
           VgmFile(tagged),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 10}},
           1,
           0},
          {"data ends at the end of the file",
           VgmWith({0x5A, 0x20, 0x01, 0x70}),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 1}},
           1,
           0},
          {"leading silence",
           VgmWith({0x63, 0x5A, 0x20, 0x01}),
           44100,
           {{0, 0, 882}, {0x20, 0x01, 0}},
           1,
           0},
      },
      ReadVgm);
}

// The clock and usual clock are reported only when the pitch differs, and are 0 otherwise. The two
// YM3812 edge cases sit on either side of the limit: 3579 x 1000 does not exceed 3579545, but 3580
// x 1000 does. Version 0x171 is BCD and must come out as 1 and 71, not as 113 for the low byte.
TEST(VgmTest, ReportsVersionChipAndAnUnusualClock) {
  Vgm slow;
  slow.ym3812 = 3000000 | kTwoChips;
  Vgm opl3;
  opl3.version = 0x171;
  opl3.ym3812 = 0;
  opl3.ymf262 = kOpl3Clock;
  Vgm opl;
  opl.ym3812 = 0;
  opl.ym3526 = 3579545;
  Vgm opl3Plus1 = opl3;  // the YMF262's clock as some files store it
  opl3Plus1.ymf262 = kOpl3Clock + 1;
  Vgm within = Vgm{};  // 0.1% off: the same pitch
  within.ym3812 = 3579545 + 3579;
  Vgm beyond = Vgm{};  // just past it
  beyond.ym3812 = 3579545 - 3580;
  const struct {
    Bytes file;
    unsigned minor;
    CaptureChip chip;
    uint32_t clock;
    uint32_t usual;
  } cases[] = {
      {VgmFile(Vgm{}), 51, CaptureChip::kOpl2, 0, 0},
      {VgmFile(slow), 51, CaptureChip::kOpl2, 3000000, 3579545},
      {VgmFile(opl3), 71, CaptureChip::kOpl3, 0, 0},
      {VgmFile(opl), 51, CaptureChip::kOpl, 0, 0},
      {VgmFile(opl3Plus1), 71, CaptureChip::kOpl3, 0, 0},
      {VgmFile(within), 51, CaptureChip::kOpl2, 0, 0},
      {VgmFile(beyond), 51, CaptureChip::kOpl2, 3579545 - 3580, 3579545},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.chip));
    // New for each case, so that no value left by an earlier file can satisfy the checks.
    Song song;
    CaptureReport report;
    // A failure here leaves the whole test, as the report of a refused file is not worth
    // comparing; the checks below let the loop go on.
    ASSERT_EQ(FormError::kNone,
              ReadVgm(c.file.data(), c.file.size(), 560, song, report).error);
    EXPECT_EQ(CaptureForm::kVgm, report.form);
    EXPECT_EQ(1u, report.versionMajor);
    EXPECT_EQ(c.minor, report.versionMinor);
    EXPECT_EQ(c.chip, report.chip);
    EXPECT_EQ(c.clock, report.clock);
    EXPECT_EQ(c.usual, report.usualClock);
  }
}

// The expected numbers are the details of each error, mostly a file offset or an offset with the
// bound it breaks. The default file without data is 0x80 bytes long, so data bytes count from
// there: the unknown command after one three-byte write is at 0x83.
TEST(VgmTest, RefusesMalformedFiles) {
  Bytes empty = VgmWith({});
  Bytes pastEof = empty;
  // Offsets count from their own field, so this one ends the file at 4 + 0x86 = 0x8A, ten bytes
  // past its real end.
  SetU32(pastEof, 0x04, 0x80 - 4 + 10);
  Bytes inHeader = empty;
  // Points to 0x34 + 4 = 0x38, still inside the 0x40-byte header.
  SetU32(inHeader, 0x34, 4);
  Bytes pastData = empty;
  SetU32(pastData, 0x34, 0x1000);
  Bytes clocksInData = empty;  // the data starts at 0x4C, before the clocks
  SetU32(clocksInData, 0x34, 0x18);
  Vgm noChip;
  noChip.ym3812 = 0;
  Vgm old;
  // Version 1.50 has a data offset but no chip clocks. The offset is checked before a chip is
  // chosen, so the bad offset below is reported rather than the lack of a chip.
  old.version = 0x150;
  Bytes oldPastData = VgmFile(old);  // 1.50 has the data offset
  SetU32(oldPastData, 0x34, 0x1000);
  // The data starts at 0x52, inside the YM3812 clock: the field is not
  // there, though its first two bytes are.
  Bytes clockStraddled = empty;
  SetU32(clockStraddled, 0x34, 0x52 - 0x34);
  ExpectRefusals(
      {
          {"header cut short",
           Bytes(empty.begin(), empty.begin() + 0x30),
           FormError::kHeaderCutShort,
           {0x40, 0x30}},
          {"EOF offset past the end",
           pastEof,
           FormError::kDataPastEnd,
           {0x8A, 0x80}},
          {"data offset inside the header",
           inHeader,
           FormError::kVgmDataInHeader,
           {0x38}},
          {"data offset past the end",
           pastData,
           FormError::kDataStartPastEnd,
           {0x1034, 0x80}},
          {"unknown command",
           VgmWith({0x5A, 0x20, 0x01, 0x00}),
           FormError::kVgmCommand,
           {0, 0x83}},
          {"command cut off",
           VgmWith({0x5A, 0x20}),
           FormError::kCommandCutShort,
           {0x80}},
          {"data block cut off",
           VgmWith(Join<uint8_t>({{0x67, 0x66, 0x00}, U32(10), {1, 2}})),
           FormError::kCommandCutShort,
           {0x80}},
          {"data block one byte short",
           VgmWith(Join<uint8_t>({{0x67, 0x66, 0x00}, U32(10), Bytes(9, 0)})),
           FormError::kCommandCutShort,
           {0x80}},
          {"1.50 data offset past the end",
           oldPastData,
           FormError::kDataStartPastEnd,
           {0x1034, 0x80}},
          {"a chip clock that straddles the data start",
           clockStraddled,
           FormError::kVgmNoOplChip,
           {}},
          {"no OPL chip", VgmFile(noChip), FormError::kVgmNoOplChip, {}},
          {"no chip clocks before 1.51",
           VgmFile(old),
           FormError::kVgmNoOplChip,
           {}},
          {"chip clocks inside the data",
           clocksInData,
           FormError::kVgmNoOplChip,
           {}},
      },
      ReadVgm);
}

TEST(VgzTest, ImportsTheVgmFileInside) {
  Bytes vgm = VgmWith({0x5A, 0x20, 0x01, 0x62});
  // The cut at byte 50 falls inside the 64-byte VGM header, so neither member can be read alone
  // and the import works only if both are inflated and joined.
  Bytes joined = Join<uint8_t>({Gzip(Bytes(vgm.begin(), vgm.begin() + 50)),
                                Gzip(Bytes(vgm.begin() + 50, vgm.end()))});
  ExpectImports(
      {
          {"one member",
           Gzip(vgm),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 735}},
           1,
           0},
          {"two members", joined, 44100, {{0, 0, 0}, {0x20, 0x01, 735}}, 1, 0},
          {"bytes after the stream",
           Join<uint8_t>({Gzip(vgm), {0, 0, 0}}),
           44100,
           {{0, 0, 0}, {0x20, 0x01, 735}},
           1,
           0},
      },
      ReadVgz);
  Song song;
  CaptureReport report;
  Bytes file = Gzip(vgm);
  // The content is a VGM file, yet the report must name the form of the outer file.
  ReadVgz(file.data(), file.size(), 560, song, report);
  EXPECT_EQ(CaptureForm::kVgz, report.form);
}

TEST(VgzTest, RefusesBrokenStreamsAndBombs) {
  Bytes stream = Gzip(VgmWith({0x5A, 0x20, 0x01}));
  Bytes corrupt = stream;
  // A gzip member ends with a four-byte CRC and a four-byte length, so the fifth byte from the end
  // is the last of the CRC.
  corrupt[corrupt.size() - 5] ^= 0xFF;  // the CRC no longer matches
  Bytes fileNameFlag = stream;
  fileNameFlag[3] |= 0x08;  // FNAME: the compressed bytes read as a name
  // The refusals come from two layers: the gzip errors concern the stream or its content as a
  // whole, the others come from the VGM reader. Content of exactly the limit gets through to that
  // reader, where the zero EOF offset ends the file at 4, before the data start at 0x40. Five
  // bytes with the signature fail as a short header, while two bytes cannot hold the signature and
  // are not taken for VGM at all.
  ExpectRefusals(
      {
          {"cut short",
           Bytes(stream.begin(), stream.end() - 6),
           FormError::kGzipBroken,
           {}},
          {"corrupt", corrupt, FormError::kGzipBroken, {}},
          {"broken VGM inside",
           Gzip({'V', 'g', 'm', ' ', 0}),
           FormError::kHeaderCutShort,
           {0x40, 5}},
          {"inflates past the limit",
           GzipWithZeros({'V', 'g', 'm', ' '}, kMaxVgzContent),
           FormError::kGzipTooLarge,
           {kMaxVgzContent}},
          {"inflates to exactly the limit: the VGM inside is read",
           GzipWithZeros({'V', 'g', 'm', ' '}, kMaxVgzContent - 4),
           FormError::kDataStartPastEnd,
           {0x40, 4}},
          // What a cut .vgz gave before: 17 bytes that inflate to the
          // start of a VGM file.
          {"cut after some content",
           Bytes(stream.begin(), stream.begin() + 17),
           FormError::kGzipBroken,
           {}},
          {"cut inside its header", Bytes(stream.begin(), stream.begin() + 5),
           FormError::kGzipBroken, {}},
          {"the magic alone", {0x1F, 0x8B}, FormError::kGzipBroken, {}},
          {"a header flag that is not true (a file name that is not there)",
           fileNameFlag, FormError::kGzipBroken, {}},
          {"a second member broken",
           Join<uint8_t>({stream, Bytes(stream.begin(), stream.end() - 3)}),
           FormError::kGzipBroken, {}},
          {"something else inside", Gzip({'h', 'e', 'l', 'l', 'o'}),
           FormError::kGzipNotVgm, {}},
          {"too short to be a VGM file", Gzip({'V', 'g'}),
           FormError::kGzipNotVgm, {}},
          {"nothing inside", Gzip({}), FormError::kGzipNotVgm, {}},
      },
      ReadVgz);
}

// A limit equal to the content's length is enough, even when an empty member still follows; one
// byte less gives kTooLarge. Either way `out` must hold exactly the first `kept` bytes, which is
// nothing for a limit of 0.
TEST(GzipTest, InflatesUpToTheLimit) {
  Bytes content = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes stream = Gzip(content);
  // The content full at the limit before the stream's end is seen: an empty
  // member follows.
  Bytes members = Join<uint8_t>({stream, Gzip({})});
  const struct {
    const char* name;
    const Bytes& stream;
    size_t limit;
    GzipResult result;
    size_t kept;
  } cases[] = {
      {"at the limit", stream, 10, GzipResult::kOk, 10},
      {"under it", stream, 100, GzipResult::kOk, 10},
      {"one past it", stream, 9, GzipResult::kTooLarge, 9},
      {"no room", stream, 0, GzipResult::kTooLarge, 0},
      {"at the limit, then an empty member", members, 10, GzipResult::kOk, 10},
      {"past it, then an empty member", members, 9, GzipResult::kTooLarge, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(c.result,
              InflateGzip(c.stream.data(), c.stream.size(), c.limit, out));
    EXPECT_EQ(
        Bytes(content.begin(), content.begin() + static_cast<long>(c.kept)),
        out);
  }
  // Empty input has no gzip header, so it counts as broken rather than as an empty stream, and the
  // null pointer is allowed with size 0.
  Bytes out;
  EXPECT_EQ(GzipResult::kBroken, InflateGzip(nullptr, 0, 10, out));
}
