// The real captures beside the repository, through the readers: what each
// is known to hold (SOURCES.md, FORMATS.md), and lengths that match their
// headers exactly when the rate is the capture's own unit.

#include <gtest/gtest.h>

#include <string>

#include "forms/gzip.h"
#include "forms/song_file.h"
#include "song/bytes.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

struct KnownCapture {
  const char* name;
  CaptureForm form;
  CaptureChip chip;
  unsigned major, minor;
  bool someDropped;  // writes to a second chip or bank
  bool unescaped;    // DOSBox's unescaped 0x01/0x04 writes
  uint32_t clock;    // a VGM chip clock other than the usual one
};

const KnownCapture kKnown[] = {
    {"dro_v2.dro", CaptureDro, ChipOpl2, 2, 0, false, false, 0},
    {"monkey_000.dro", CaptureDro, ChipOpl2, 2, 0, false, false, 0},
    {"cyber_003.dro", CaptureDro, ChipOpl3, 2, 0, true, false, 0},
    {"doofus.dro", CaptureDro, ChipOpl2, 0, 1, false, true, 0},
    {"samurai.dro", CaptureDro, ChipOpl3, 0, 1, false, true, 0},
    {"crusader.raw", CaptureRaw, ChipOpl2, 0, 0, false, false, 0},
    {"inc.raw", CaptureRaw, ChipOpl2, 0, 0, false, false, 0},
    {"YsBattle.vgm", CaptureVgm, ChipOpl2, 1, 51, false, false, 0},
    {"Sonic.vgz", CaptureVgz, ChipOpl2, 1, 51, false, false, 0},
    {"MainBGM5.vgm", CaptureVgm, ChipOpl2, 1, 51, true, false, 3000000},
    {"RRThiel.vgz", CaptureVgz, ChipOpl, 1, 71, false, false, 0},
    {"BeyondSN.vgm", CaptureVgm, ChipOpl3, 1, 51, true, false, 0},
};

// Imports the capture at `path` at `rate`.
Song Imported(const std::string& path, uint16_t rate, SongRead& read) {
  Bytes file = ReadFile(path);
  Song song;
  read.importRate = rate;
  EXPECT_TRUE(DecodeSong(file, song, read).ok()) << path;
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
    EXPECT_EQ(known.unescaped, report.unescapedWrites);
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
      case CaptureDro:
        rate = 1000;
        offset = probe.capture.versionMajor == 2 ? 0x10 : 0x0C;
        break;
      case CaptureVgz: {
        Bytes packed = file;
        ASSERT_EQ(GzipOk,
                  InflateGzip(packed.data(), packed.size(), SIZE_MAX, file));
      }
        [[fallthrough]];
      case CaptureVgm:
        rate = 44100;
        offset = 0x18;
        break;
      case CaptureRaw:
        continue;  // its header holds no length
    }
    SongRead read;
    Song song = Imported(path, rate, read);
    EXPECT_EQ(ReadU32LE(file.data() + offset), SampleCount(song));
  }
}
