// Captures through the built binary: the import line and the notes beside
// it, the rate each command line gives, and every refusal with its message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captures/vgz.h"
#include "tests/capture_files.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// B0 = 20 (a key-on on the first channel) at 0 ms, 21 = 01 at 100 ms, the
// end at 110 ms.
Bytes KeyedCapture() {
  // The file's default run would hide nothing here: two writes on different registers make the
  // import line count 2 kept and 0 dropped, because waits are not counted as writes.
  Dro2 dro;
  // A pair's first byte indexes this table, so index 1 means register 0xB0 and index 0 means 0x21.
  // The three entries take indexes 0 to 2, which leaves 3 free as the short wait code used below;
  // a fourth entry would collide with it. No pair here uses the 0x41 entry.
  dro.codemap = {0x21, 0xB0, 0x41};
  // The pairs read as follows: 1, 0x20 writes B0 = 20; 3, 99 waits 99 + 1 = 100 ms; 0, 0x01 writes
  // 21 = 01; 3, 9 waits 10 ms. A wait is stored as one less than its length.
  dro.pairs = {1, 0x20, 3, 99, 0, 0x01, 3, 9};
  // The sum of the two waits, 100 + 10 ms. Change it together with the pairs, and with the tick
  // numbers the tests pass to KeyedSong.
  dro.ms = 110;
  return Dro2File(dro);
}

// The capture's song at `rate`: writes at ticks round(t x rate / 1000).
Commands KeyedSong(uint16_t key, uint16_t end) {
  // A command's delay comes after its write, so B0 carries the 100 ms wait and 21 the rest. At 560
  // Hz, 100 ms is tick 56 and 110 ms is 61.6, rounded to 62, which gives delays of 56 and 6. The
  // caller must pass `end` no smaller than `key`, or the subtraction wraps. The cast is needed
  // because uint16_t operands are promoted to int, which braces refuse to narrow.
  return {{0, 0, 0},
          {0xB0, 0x20, key},
          {0x21, 0x01, static_cast<uint16_t>(end - key)}};
}

// This is an array, not a std::string, so at least one operand beside it must be a string for + to
// compile; hence the std::string(...) wrappers in the rows below.
const char kImported560[] =
    "Loading IMF song from in.imf\n"
    "Imported a DRO 2.0 capture at 560 Hz, writes kept: 2, dropped: 0\n";
// Expected only when the first channel has a key-on and the run drops that channel. Rows with
// /keepall or /keepfirst leave it out, and so does the VGM 2.00 row, whose B0 writes hold no
// key-on.
const char kFirstChannel[] =
    "The capture plays notes on the first channel, which this run drops: give "
    "/keepfirst to keep it\n";

using CaptureRun = ToolRunCase;

// Hands the rows to ExpectRun in table order. A row gives its name, the bytes of in.imf, the
// arguments, the expected text, the exit code, and an output file with its bytes.
void ExpectCaptureRuns(const std::vector<CaptureRun>& cases) {
  for (const CaptureRun& c : cases) ExpectRun(c);
}

}  // namespace

// Pins which setting decides the rate: /rate wins over both /zrt and a .wlf name, and with none of
// the three the rate is 560 Hz. The same 100 and 110 ms become ticks 56 and 62 at 560 Hz, 70 and
// 77 at 700, 28 and 31 at 280, and 100 and 110 at 1000. The last row shows that /rate with a plain
// song fails instead of being ignored.
TEST(CaptureCliTest, ImportsAtTheRateTheCommandLineGives) {
  // Shared by every row but the last, so differences between those results come from the command
  // line alone.
  const Bytes capture = KeyedCapture();
  // The lines of the two later passes, which find nothing to remove in this song. In the default
  // run they follow RemoveFirstVoice, which takes out the one B0 command, 4 bytes. Its 56 ticks
  // are not lost: they move to the leading {0, 0} command, so the 21 write still sounds at tick
  // 56.
  const std::string removals =
      "RemoveDummyCommands removed 0 bytes (0 commands).\n"
      "RemoveRedundantCommands removed 0 bytes (0 commands).\n";
  ExpectCaptureRuns({
      {"plain IMF at 560 Hz",
       capture,
       {"out.imf", "/keepall"},
       kImported560 +
           std::string("Writing IMF song to out.imf (as plain IMF data)\n"),
       0,
       "out.imf",
       CommandBytes(KeyedSong(56, 62))},
      {"the default run drops the first channel, and says so",
       capture,
       {"out.imf"},
       kImported560 + std::string(kFirstChannel) +
           "RemoveFirstVoice removed 4 bytes (1 commands).\n" + removals +
           "Writing IMF song to out.imf (as plain IMF data)\n",
       0,
       "out.imf",
       CommandBytes({{0, 0, 56}, {0x21, 0x01, 6}})},
      {"/keepfirst keeps it",
       capture,
       {"out.imf", "/keepfirst"},
       kImported560 + removals +
           "Writing IMF song to out.imf (as plain IMF data)\n",
       0,
       "out.imf",
       CommandBytes(KeyedSong(56, 62))},
      {".wlf in any case: 700 Hz",
       capture,
       {"out.WLF", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 700 Hz, writes kept: 2, dropped: 0\n"
       "Writing IMF song to out.WLF (as plain IMF data)\n",
       0,
       "out.WLF",
       CommandBytes(KeyedSong(70, 77))},
      {"a name that is .wlf alone: 700 Hz",
       capture,
       {".wlf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 700 Hz, writes kept: 2, dropped: 0\n"
       "Writing IMF song to .wlf (as plain IMF data)\n",
       0,
       ".wlf",
       CommandBytes(KeyedSong(70, 77))},
      {"/zrt: its rate, kept in the file",
       capture,
       {"out.zrt", "/zrt", "280", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 280 Hz, writes kept: 2, dropped: 0\n"
       "Writing IMF song to out.zrt (as ZRT file)\n",
       0,
       "out.zrt",
       ZrtFile(280, {2, 28, 0, 0, 0xB0, 0x20, 1, 0, 0x21, 0x01})},
      {"/rate wins over /zrt, and the file keeps it",
       capture,
       {"out.zrt", "/rate", "1000", "/zrt", "280", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 1000 Hz, writes kept: 2, dropped: 0\n"
       "Writing IMF song to out.zrt (as ZRT file)\n",
       0,
       "out.zrt",
       ZrtFile(1000, {2, 100, 0, 0, 0xB0, 0x20, 1, 0, 0x21, 0x01})},
      {"/rate wins over .wlf",
       capture,
       {"out.wlf", "/keepall", "/chunk", "/rate", "1000"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 1000 Hz, writes kept: 2, dropped: 0\n"
       "Writing IMF song to out.wlf (as AUDIOT chunk)\n",
       0,
       "out.wlf",
       ChunkFile(CommandBytes(KeyedSong(100, 110)))},
      {"/rate on a song is refused",
       PlainFile({{0x21, 0x01, 5}}),
       {"out.imf", "/rate", "700"},
       "Loading IMF song from in.imf\n"
       "ERROR: /rate applies to DRO, RAW and VGM captures and MIDI files only, "
       "and in.imf is neither\n",
       1,
       "out.imf",
       {}},
  });
}

// Each row succeeds, so the notes inform without stopping the import. Most rows pass /keepall,
// which keeps the removal passes and their lines out of the expected text.
TEST(CaptureCliTest, SaysWhatWasImportedAndWhatMaySoundDifferent) {
  Dro2 opl3;
  // In a DRO 2.0 header 2 stands for an OPL3, while in DRO 0.1 the same chip is 1, as in
  // `unescaped` and `codes` below. The two numberings must not be mixed.
  opl3.hardware = 2;
  // The high bit of an index selects the second bank: 0x81 is entry 1 there, so that write is
  // dropped. Index 0 lies in the first bank and is kept, giving one kept and one dropped.
  opl3.pairs = {0x81, 0x20, 0, 0x01};
  Dro01 asWritten;  // DOSBox's opening dump: 01 20 04 06 are register writes
  // Read in twos, this is 01 = 20, 04 = 06, then 00 00, a wait of 0 + 1 = 1 ms, which equals the
  // header's length. With 01 as a long wait, the bytes 20 04 would mean 0x0420 + 1 = 1057 ms
  // instead. At 560 Hz, 1 ms is 0.56 ticks, rounded to the 1 in the expected song.
  asWritten.data = {0x01, 0x20, 0x04, 0x06, 0x00, 0x00};
  // A copy of `asWritten`, as is `unescaped`, so a change to the bytes above reaches all three
  // rows.
  Dro01 nearest = asWritten;  // no reading lasts 3 ms
  // The written reading still lasts 1 ms, so it is reported as 2 ms short. The import goes on with
  // the reading that comes nearest.
  nearest.ms = 3;
  Dro01 unescaped = asWritten;  // an OPL3: 02 and 03 would select banks
  unescaped.hardware = 1;
  Dro01 oldest;
  oldest.dosbox062 = true;
  // One write and no wait: the song lasts 0 ms against the header's 1, hence "1 ms short" in the
  // expected text.
  oldest.data = {0x20, 0x01};
  Dro01 codes;  // the documented reading, which runs 1056 ms over
  codes.hardware = 1;
  // Five bytes cannot be split into register and value pairs, since the last 01 would have no
  // value. As codes, 01 20 04 waits 0x0420 + 1 = 1057 ms, 1056 more than the header's 1, and 20 01
  // is a write. The wait comes before any write, so it lands on the leading command: 1057 x 560 /
  // 1000 = 591.92, or 592 ticks.
  codes.data = {0x01, 0x20, 0x04, 0x20, 0x01};
  Vgm slow;
  // 1200 x log2(3000000 / 3579545) is about -306, the cents named in the note.
  slow.ym3812 = 3000000;
  slow.data = {0x5A, 0x21, 0x01};
  Vgm opl;
  // The YM3812 clock has to be cleared so that the file names the YM3526 alone; command 0x5B
  // writes to that chip, as 0x5A does to the YM3812.
  opl.ym3812 = 0;
  opl.ym3526 = 3579545;
  opl.data = {0x5B, 0x21, 0x01};
  // This row runs without /keepall, so the first channel is dropped and the notice about it could
  // appear. It must not: the key-on bit of B0 is 0x20, and 0x1F sets every bit below it but not
  // that one. Both writes go, 8 bytes, and no command with data is left.
  Vgm v200;
  v200.version = 0x200;
  v200.ym3812 = 3579545 + 1;  // 0.3 ppm off: no pitch to speak of
  // DOSBox's opening dump writes B0 = 00: no key-on, so no note.
  v200.data = {0x5A, 0xB0, 0x00, 0x5A, 0xB0, 0x1F};
  // Closes the expected text of every row, after any notes, so a note printed later than this line
  // would fail the test.
  const std::string written =
      "Writing IMF song to out.imf (as plain IMF data)\n";
  ExpectCaptureRuns({
      {"OPL3 DRO",
       Dro2File(opl3),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 2.0 capture at 560 Hz, writes kept: 1, dropped: 1\n"
       "The capture was made for an OPL3: its first bank is imported, and it "
       "may sound "
       "different on an OPL2\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x20, 0x01, 0}})},
      {"DRO 0.1 of an OPL2 as DOSBox wrote it",
       Dro01File(asWritten),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 0.1 capture at 560 Hz, writes kept: 2, dropped: 0; "
       "read as DOSBox wrote it, every register unescaped (01 bytes read as "
       "long waits: 0, as writes to register 0x01: 1): exactly its header's "
       "length\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x01, 0x20, 0}, {0x04, 0x06, 1}})},
      {"DRO 0.1 of an OPL2 that no reading matches",
       Dro01File(nearest),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 0.1 capture at 560 Hz, writes kept: 2, dropped: 0; "
       "read as DOSBox wrote it, every register unescaped (01 bytes read as "
       "long waits: 0, as writes to register 0x01: 1): 2 ms short of its "
       "header's length\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x01, 0x20, 0}, {0x04, 0x06, 1}})},
      {"DRO 0.1 of an OPL3 with unescaped writes",
       Dro01File(unescaped),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 0.1 capture at 560 Hz, writes kept: 2, dropped: 0; "
       "read with the unescaped writes to registers 0x01 and 0x04: exactly "
       "its header's length\n"
       "The capture was made for an OPL3: its first bank is imported, and it "
       "may sound different on an OPL2\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x01, 0x20, 0}, {0x04, 0x06, 1}})},
      {"DRO 0.1 that only the codes read",
       Dro01File(codes),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 0.1 capture at 560 Hz, writes kept: 1, dropped: 0; "
       "read with 01 as a long wait and 02 to 04 as codes: 1056 ms over its "
       "header's length\n"
       "The capture was made for an OPL3: its first bank is imported, and it "
       "may sound different on an OPL2\n" +
           written,
       0,
       "out.imf",
       CommandBytes({{0, 0, 592}, {0x20, 0x01, 0}})},
      {"DRO 0.1 behind DOSBox 0.62's header",
       Dro01File(oldest),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a DRO 0.1 capture (DOSBox 0.62's header, without a version) "
       "at 560 Hz, writes kept: 1, dropped: 0; read as DOSBox wrote it, every "
       "register unescaped (01 bytes read as long waits: 0, as writes to "
       "register 0x01: 0): 1 ms short of its header's length\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x20, 0x01, 0}})},
      {"RAW",
       RawFile(1193, {0x01, 0x21}),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a RAW capture at 560 Hz, writes kept: 1, dropped: 0\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x21, 0x01, 0}})},
      {"VGM at another clock",
       VgmFile(slow),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a VGM 1.51 file (YM3812) at 560 Hz, writes kept: 1, dropped: "
       "0; its chip runs at 3000000 Hz, 306 cents below the usual 3579545 "
       "Hz, so it plays at another pitch on an AdLib card\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x21, 0x01, 0}})},
      {"VGM 2.00, a clock a hair off, B0 written without a key-on",
       VgmFile(v200),
       {"out.imf"},
       "Loading IMF song from in.imf\n"
       "Imported a VGM 2.00 file (YM3812) at 560 Hz, writes kept: 2, "
       "dropped: 0\n"
       "RemoveFirstVoice removed 8 bytes (2 commands).\n"
       "RemoveDummyCommands removed 0 bytes (0 commands).\n"
       "RemoveRedundantCommands removed 0 bytes (0 commands).\n" +
           written,
       0,
       "out.imf",
       PlainFile({})},
      {"compressed VGM of a YM3526",
       Gzip(VgmFile(opl)),
       {"out.imf", "/keepall"},
       "Loading IMF song from in.imf\n"
       "Imported a compressed VGM 1.51 file (YM3526) at 560 Hz, writes kept: "
       "1, dropped: 0\n" +
           written,
       0,
       "out.imf",
       PlainFile({{0x21, 0x01, 0}})},
  });
}

// Each row spoils one thing and expects exit code 1 with a single ERROR line after the loading
// line. Byte positions in the messages count from the start of the file, so they shift if the
// builders' defaults change.
TEST(CaptureCliTest, RefusesMalformedCapturesWithOneLineEach) {
  // The default capture has a 26-byte header, which the first row cuts to 20 bytes. It also serves
  // the version row, which replaces the 4 version bytes after the first 8, and the row that wraps
  // a DRO in gzip.
  Bytes dro = Dro2File(Dro2{});
  Dro2 pastEnd;
  // One pair is stored but two are declared: 26 header bytes, 3 codemap bytes and 2 x 2 pair bytes
  // end at 33, while the file stops at 31.
  pastEnd.pairs = {0, 1};
  pastEnd.pairCount = 2;
  Dro2 hardware;
  hardware.hardware = 3;
  Dro2 compressed;
  compressed.compression = 1;
  Dro2 longCodemap;
  // One entry over the limit. An index has 7 bits beside its bank bit, so it can reach no more
  // than 128 entries.
  longCodemap.codemap = Bytes(129, 0x20);
  Dro2 index;
  // The first pair, at byte 26 + 3 = 29, is valid; the second, at 31, fails. 0x85 is entry 5 with
  // the bank bit set, and the message names 5, not 133.
  index.pairs = {0, 1, 0x85, 1};
  Dro2 endless;  // 1001 waits of 65.5 s pass 2^32 ticks at 65535 Hz
  // {4, 255} is a long wait of (255 + 1) x 256 = 65536 ms. At 65535 Hz, 1000 of them come to
  // 4294901760 ticks, just within 32 bits, and 1001 to about 4299196662, so this is the smallest
  // count that is refused.
  endless.pairs = Repeat({4, 255}, 1001);
  Vgm vgm;
  // A valid write followed by 0x00, which is no command. The data starts at byte 128, so the bad
  // byte is at 131 and the file ends at 132.
  vgm.data = {0x5A, 0x21, 0x01, 0x00};
  Bytes vgmFile = VgmFile(vgm);
  Bytes dataPast = vgmFile;
  // The offset counts from its own field at 0x34: 0x1000 + 0x34 = 4148. This copy still holds the
  // unknown command, so the expected message also shows that the offset is checked before the
  // commands are read.
  SetU32(dataPast, 0x34, 0x1000);
  Bytes dataInHeader = vgmFile;
  // 4 + 0x34 = 56, which is inside the header though well within the file, so a check against the
  // file's end alone would let it through.
  SetU32(dataInHeader, 0x34, 4);
  Vgm noChip;
  noChip.ym3812 = 0;
  // Cut in two ways below. Without its last 6 bytes the compressed data is whole, but only 2 of
  // the 8 trailer bytes (CRC and length) remain; with its first 17 bytes alone, the data itself
  // breaks off.
  Bytes vgz = Gzip(vgmFile);
  // One track of nothing but its end.
  const Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                      'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  // Ends with a space so that a row continues the sentence. The missing bank row spells out its
  // own text, because its error names missing.op2 and not in.imf.
  const std::string load = "Loading IMF song from in.imf\nERROR: in.imf ";
  // The RAW rows count from a 10-byte header: one whole pair ends at 12, where the lone 0x05 is
  // reported, and the clock change at byte 10 needs two more bytes but finds only 0x34. RAW pairs
  // put the value before the register, unlike the other captures here.
  ExpectCaptureRuns({
      {"header cut short",
       Bytes(dro.begin(), dro.begin() + 20),
       {"out.imf"},
       load + "is cut short: the header of a DRO capture takes 26 bytes but "
              "the file has 20\n",
       1,
       "out.imf",
       {}},
      {"pairs past the end",
       Dro2File(pastEnd),
       {"out.imf"},
       load + "is cut short: the header of this DRO capture puts the end of "
              "its data at byte "
              "33 but the file has 31\n",
       1,
       "out.imf",
       {}},
      {"version 1.0",
       Join<uint8_t>(
           {Bytes(dro.begin(), dro.begin() + 8), {1, 0, 0, 0}, Bytes(20, 0)}),
       {"out.imf"},
       load + "is not a DRO capture this tool knows: its version is 1.0, not "
              "2.0 or 0.1\n",
       1,
       "out.imf",
       {}},
      {"unknown hardware",
       Dro2File(hardware),
       {"out.imf"},
       load + "is not a valid DRO capture: its hardware type 3 is unknown\n",
       1,
       "out.imf",
       {}},
      {"compressed DRO",
       Dro2File(compressed),
       {"out.imf"},
       load + "is not a DRO capture this tool can read: its data format is 0 "
              "and its "
              "compression 1, not 0 and 0\n",
       1,
       "out.imf",
       {}},
      {"codemap too long",
       Dro2File(longCodemap),
       {"out.imf"},
       load + "is not a valid DRO capture: its codemap has 129 entries, more "
              "than 128\n",
       1,
       "out.imf",
       {}},
      {"codemap index past the codemap",
       Dro2File(index),
       {"out.imf"},
       load + "is not a valid DRO capture: the pair at byte 31 uses codemap "
              "entry 5 of only 3\n",
       1,
       "out.imf",
       {}},
      {"longer than a song can be",
       Dro2File(endless),
       {"out.imf", "/rate", "65535"},
       load + "is a DRO capture that lasts more than 4294967295 ticks at 65535 "
              "Hz, longer than "
              "an IMF song can be measured\n",
       1,
       "out.imf",
       {}},
      {"RAW pair cut off",
       RawFile(1193, {0x01, 0x21, 0x05}),
       {"out.imf"},
       load + "is cut short: the RAW capture's command at byte 12 runs past "
              "the end of its "
              "data\n",
       1,
       "out.imf",
       {}},
      {"RAW clock change cut off",
       RawFile(1193, {0x00, 0x02, 0x34}),
       {"out.imf"},
       load + "is cut short: the RAW capture's clock change at byte 10 has no "
              "new clock\n",
       1,
       "out.imf",
       {}},
      {"VGM data past its end",
       dataPast,
       {"out.imf"},
       load + "is not a valid VGM file: its data starts at byte 4148, past its "
              "end at byte "
              "132\n",
       1,
       "out.imf",
       {}},
      {"VGM data offset into the header",
       dataInHeader,
       {"out.imf"},
       load + "is not a valid VGM file: its data offset points into the "
              "header, at byte 56\n",
       1,
       "out.imf",
       {}},
      {"unknown VGM command",
       vgmFile,
       {"out.imf"},
       load + "is not a valid VGM file: unknown command 0x00 at byte 131\n",
       1,
       "out.imf",
       {}},
      {"VGM without an OPL",
       VgmFile(noChip),
       {"out.imf"},
       load + "has nothing to import: the VGM file has no YM3812, YM3526 or "
              "YMF262 data\n",
       1,
       "out.imf",
       {}},
      {"broken gzip stream",
       Bytes(vgz.begin(), vgz.end() - 6),
       {"out.imf"},
       load + "is a compressed VGM file whose gzip stream is broken or cut "
              "short\n",
       1,
       "out.imf",
       {}},
      {"gzip bomb",
       GzipWithZeros({'V', 'g', 'm', ' '}, kMaxVgzContent),
       {"out.imf"},
       load + "is a compressed VGM file that inflates to more than 256 MiB, "
              "far beyond any "
              "real VGM file\n",
       1,
       "out.imf",
       {}},
      // Its two bytes alone are enough for gzip, never plain IMF data.
      {"the gzip magic alone",
       Bytes{0x1F, 0x8B},
       {"out.imf"},
       load + "is a compressed VGM file whose gzip stream is broken or cut "
              "short\n",
       1,
       "out.imf",
       {}},
      {"gzip stream cut after some content",
       Bytes(vgz.begin(), vgz.begin() + 17),
       {"out.imf"},
       load + "is a compressed VGM file whose gzip stream is broken or cut "
              "short\n",
       1,
       "out.imf",
       {}},
      {"gzip of a DRO capture",
       Gzip(dro),
       {"out.imf"},
       load + "is a gzip file that holds a DRO capture, not a VGM file: "
              "unpack it with gunzip first\n",
       1,
       "out.imf",
       {}},
      {"gzip of an IMF song",
       Gzip(PlainFile({{0x20, 0x01, 5}})),
       {"out.imf"},
       load + "is a gzip file that holds plain IMF data, not a VGM file: "
              "unpack it with gunzip first\n",
       1,
       "out.imf",
       {}},
      {"gzip of a gzip file",
       Gzip(vgz),
       {"out.imf"},
       load + "is a gzip file that holds another gzip stream, not a VGM "
              "file: unpack it with gunzip first\n",
       1,
       "out.imf",
       {}},
      {"gzip of nothing",
       Gzip({}),
       {"out.imf"},
       load + "is a gzip file that holds nothing, not a VGM file: unpack it "
              "with gunzip first\n",
       1,
       "out.imf",
       {}},
      // The MIDI file itself given as its bank.
      {"a /bank file that is no bank",
       midi,
       {"out.imf", "/bank", "in.imf"},
       load + "is not an instrument bank: neither an OP2 bank (#OPL_II#, "
              "11908 bytes) nor a WAD with a GENMIDI lump\n",
       1,
       "out.imf",
       {}},
      {"a /bank file that is missing",
       midi,
       {"out.imf", "/bank", "missing.op2"},
       "Loading IMF song from in.imf\nERROR: could not open missing.op2\n",
       1,
       "out.imf",
       {}},
  });
}
