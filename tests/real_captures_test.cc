// The real captures beside the repository, through the readers: what each
// is known to hold (SOURCES.md, FORMATS.md), and lengths that match their
// headers exactly when the rate is the capture's own unit.

#include <gtest/gtest.h>

#include <string>

#include "captures/gzip.h"
#include "files/song_file.h"
#include "song/bytes.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

struct KnownCapture {
  const char* name;
  CaptureForm form;
  CaptureChip chip;
  unsigned major, minor;
  bool someDropped;  // writes to a second chip or bank, or to registers the
                     // OPL2 does not have
  DroReadingKind reading;  // DRO 0.1: how its data is read
  uint32_t clock;    // a VGM chip clock other than the usual one
};

const KnownCapture kKnown[] = {
    {"dro_v2.dro", CaptureForm::kDro, CaptureChip::kOpl2, 2, 0, false,
     DroReadingKind::kDocumented, 0},
    {"monkey_000.dro", CaptureForm::kDro, CaptureChip::kOpl2, 2, 0, false,
     DroReadingKind::kDocumented, 0},
    {"cyber_003.dro", CaptureForm::kDro, CaptureChip::kOpl3, 2, 0, true,
     DroReadingKind::kDocumented, 0},
    {"doofus.dro", CaptureForm::kDro, CaptureChip::kOpl2, 0, 1, true,
     DroReadingKind::kAsWritten, 0},
    {"samurai.dro", CaptureForm::kDro, CaptureChip::kOpl3, 0, 1, false,
     DroReadingKind::kUnescaped, 0},
    {"crusader.raw", CaptureForm::kRaw, CaptureChip::kOpl2, 0, 0, true,
     DroReadingKind::kDocumented, 0},
    {"inc.raw", CaptureForm::kRaw, CaptureChip::kOpl2, 0, 0, true,
     DroReadingKind::kDocumented, 0},
    {"YsBattle.vgm", CaptureForm::kVgm, CaptureChip::kOpl2, 1, 51, true,
     DroReadingKind::kDocumented, 0},
    {"Sonic.vgz", CaptureForm::kVgz, CaptureChip::kOpl2, 1, 51, true,
     DroReadingKind::kDocumented, 0},
    {"MainBGM5.vgm", CaptureForm::kVgm, CaptureChip::kOpl2, 1, 51, true,
     DroReadingKind::kDocumented, 3000000},
    {"RRThiel.vgz", CaptureForm::kVgz, CaptureChip::kOpl, 1, 71, false,
     DroReadingKind::kDocumented, 0},
    {"BeyondSN.vgm", CaptureForm::kVgm, CaptureChip::kOpl3, 1, 51, true,
     DroReadingKind::kDocumented, 0},
    {"samurai-0.62.dro", CaptureForm::kDro, CaptureChip::kOpl3, 0, 1, false,
     DroReadingKind::kUnescaped, 0},
    // Their opening dumps write registers the OPL2 does not have.
    {"doom.dro", CaptureForm::kDro, CaptureChip::kOpl2, 0, 1, true,
     DroReadingKind::kAsWritten, 0},
    {"wolf3d.dro", CaptureForm::kDro, CaptureChip::kOpl2, 0, 1, true,
     DroReadingKind::kAsWritten, 0},
    // Its writes to register 0x00.
    {"jill.vgz", CaptureForm::kVgz, CaptureChip::kOpl2, 1, 51, true,
     DroReadingKind::kDocumented, 0},
};

// Imports the capture at `path` at `rate`.
Song Imported(const std::string& path, uint16_t rate, SongRead& read) {
  Bytes file = ReadFile(path);
  Song song;
  SongAsk ask;
  ask.importRate = rate;
  EXPECT_TRUE(DecodeSong(file, song, read, ask).ok()) << path;
  EXPECT_TRUE(read.imported) << path;
  return song;
}

}  // namespace

TEST(RealCapturesTest, EachIsReadAsWhatItIs) {
  REQUIRE_REAL_CAPTURES();
  for (const KnownCapture& known : kKnown) {
    std::string path = CapturesDir() + "/" + known.name;
    if (!FileExists(path)) continue;
    SCOPED_TRACE(known.name);
    SongRead read;
    Song song = Imported(path, 560, read);
    const CaptureReport& report = read.capture;
    EXPECT_EQ(FormatPlain, read.found);
    EXPECT_EQ(known.form, report.form);
    EXPECT_EQ(known.chip, report.chip);
    EXPECT_EQ(known.major, report.versionMajor);
    EXPECT_EQ(known.minor, report.versionMinor);
    EXPECT_EQ(known.someDropped, report.dropped > 0);
    EXPECT_EQ(known.reading, read.dro.reading);
    EXPECT_EQ(known.clock, report.clock);
    EXPECT_GT(report.kept, 0u);
    ASSERT_GE(song.size(), kCommandSize);
    EXPECT_EQ(0, song.bytes[0]);  // the opening Command writes register 0x00
  }
  SongRead read;
  std::string cyber = CapturesDir() + "/cyber_003.dro";
  if (FileExists(cyber)) {
    Imported(cyber, 560, read);
    EXPECT_EQ(8000u, read.capture.dropped);  // its writes to the second bank
  }
}

// DOSBox 0.62's header aside, samurai-0.62.dro is samurai.dro.
TEST(RealCapturesTest, TheOldestHeaderImportsAsItsNewerCopy) {
  REQUIRE_REAL_CAPTURES();
  std::string oldest = CapturesDir() + "/samurai-0.62.dro";
  std::string newer = CapturesDir() + "/samurai.dro";
  ASSERT_TRUE(FileExists(oldest)) << oldest << " is missing from the shared captures";
  ASSERT_TRUE(FileExists(newer)) << newer << " is missing from the shared captures";
  for (uint16_t rate : {560, 700, 1000}) {
    SCOPED_TRACE(rate);
    SongRead a, b;
    EXPECT_EQ(Imported(newer, rate, b).bytes, Imported(oldest, rate, a).bytes);
    EXPECT_TRUE(a.dro.oldestHeader);
  }
}

// At 1000 Hz a DRO tick is a millisecond and at 44100 Hz a VGM tick a
// sample, so the song lasts exactly what the header says (DRO: its length in
// ms; VGM: its total samples, which for these files equal the data's waits).
// The header is read here on its own, in the test.
TEST(RealCapturesTest, LastExactlyWhatTheirHeadersSay) {
  REQUIRE_REAL_CAPTURES();
  for (const std::string& path : RealCaptures()) {
    SCOPED_TRACE(path);
    Bytes file = ReadFile(path);
    SongRead probe;
    Song first = Imported(path, 560, probe);
    uint16_t rate = 0;
    size_t offset = 0;
    switch (probe.capture.form) {
      case CaptureForm::kDro:
        rate = 1000;
        offset = probe.capture.versionMajor == 2 ? 0x10
                 : probe.dro.oldestHeader        ? 0x08
                                                 : 0x0C;
        break;
      case CaptureForm::kVgz: {
        Bytes packed = file;
        ASSERT_EQ(GzipResult::kOk,
                  InflateGzip(packed.data(), packed.size(), SIZE_MAX, file));
      }
        [[fallthrough]];
      case CaptureForm::kVgm:
        rate = 44100;
        offset = 0x18;
        break;
      case CaptureForm::kRaw:
      case CaptureForm::kMidi:  // no capture
        continue;  // its header holds no length
    }
    SongRead read;
    Song song = Imported(path, rate, read);
    EXPECT_EQ(ReadU32LE(file.data() + offset) + HeaderLengthMissedBy(path),
              SampleCount(song));
  }
}
