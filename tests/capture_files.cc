/*
 * Builds capture files byte by byte from plain descriptions and runs tables of cases through a
 * capture reader. The builders derive counts, sizes and offsets from the content unless a
 * description overrides them, which is how a test gets a header that disagrees with its data. The
 * two checkers pass each file to the reader with a fresh song and report, so no case depends on
 * another.
 */
#include "tests/capture_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "song/bytes.h"
#include "tests/test_util.h"

Bytes U16(uint16_t v) {
  Bytes b(sizeof v);
  WriteU16LE(b.data(), v);
  return b;
}

Bytes U32(uint32_t v) {
  Bytes b(sizeof v);
  WriteU32LE(b.data(), v);
  return b;
}

Bytes TestCodemap() { return {0x20, 0xB0, 0x40}; }

// A negative pairCount means the real count, two bytes to a pair; other values go into the header
// as they are, even if the pairs are fewer.
Bytes Dro2File(const Dro2& dro) {
  uint32_t pairs = dro.pairCount >= 0
                       ? static_cast<uint32_t>(dro.pairCount)
                       : static_cast<uint32_t>(dro.pairs.size() / 2);
  Bytes fields = {dro.hardware,    dro.format,
                  dro.compression, dro.shortDelay,
                  dro.longDelay,   static_cast<uint8_t>(dro.codemap.size())};
  return Join<uint8_t>({{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'},
                        U16(2),
                        U16(0),
                        U32(pairs),
                        U32(dro.ms),
                        fields,
                        dro.codemap,
                        dro.pairs});
}

// Both older headers store the hardware in one byte instead of four, but only DOSBox 0.62's also
// leaves out the version. A negative dataLength means the real size.
Bytes Dro01File(const Dro01& dro) {
  uint32_t length = dro.dataLength >= 0
                        ? static_cast<uint32_t>(dro.dataLength)
                        : static_cast<uint32_t>(dro.data.size());
  bool oneByte = dro.oldHeader || dro.dosbox062;
  Bytes hardware = oneByte ? Bytes{static_cast<uint8_t>(dro.hardware)}
                           : U32(dro.hardware);
  return Join<uint8_t>({{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'},
                        dro.dosbox062 ? Bytes{} : Bytes{0, 0, 1, 0},
                        U32(dro.ms),
                        U32(length),
                        hardware,
                        dro.data});
}

Bytes RawFile(uint16_t clock, const Bytes& data) {
  return Join<uint8_t>(
      {{'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A'}, U16(clock), data});
}

void SetU32(Bytes& file, size_t at, uint32_t v) {
  WriteU32LE(file.data() + at, v);
}

Bytes VgmFile(const Vgm& vgm) {
  constexpr uint32_t kHeader = 0x80;
  Bytes file(kHeader, 0);
  file[0] = 'V', file[1] = 'g', file[2] = 'm', file[3] = ' ';
  uint32_t size =
      static_cast<uint32_t>(kHeader + vgm.data.size() + vgm.tag.size());
  // VGM offsets count from their own field, so each one subtracts its position: data at 0x80 is
  // stored at 0x34 as 0x4C.
  SetU32(file, 0x04, size - 0x04);
  SetU32(file, 0x08, vgm.version);
  if (!vgm.tag.empty())
    SetU32(file, 0x14, static_cast<uint32_t>(kHeader + vgm.data.size() - 0x14));
  SetU32(file, 0x34, kHeader - 0x34);
  SetU32(file, 0x50, vgm.ym3812);
  SetU32(file, 0x54, vgm.ym3526);
  SetU32(file, 0x5C, vgm.ymf262);
  return Join<uint8_t>({file, vgm.data, vgm.tag});
}

Bytes GzipWithZeros(const Bytes& head, size_t zeros) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8,
               Z_DEFAULT_STRATEGY);
  Bytes out;
  Bytes block(size_t{1} << 20, 0);
  Bytes piece(size_t{1} << 16);
  auto feed = [&](const Bytes& in, size_t size, int flush) {
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(size);
    // A full piece may mean that more output is waiting, so deflate runs again until it leaves
    // room.
    do {
      stream.next_out = piece.data();
      stream.avail_out = static_cast<uInt>(piece.size());
      deflate(&stream, flush);
      out.insert(out.end(), piece.begin(), piece.end() - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(head, head.size(), Z_NO_FLUSH);
  // One block of zeros is fed again and again, so large contents need little memory. Only the last
  // part may finish the stream.
  for (size_t left = zeros; left > 0;) {
    size_t part = std::min(left, block.size());
    left -= part;
    feed(block, part, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  // Without zeros the loop never runs, so the stream is finished here; Gzip relies on this.
  if (zeros == 0) feed(block, 0, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

Bytes Gzip(const Bytes& content) { return GzipWithZeros(content, 0); }

void ExpectImports(const std::vector<ImportCase>& cases, CaptureReader read) {
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    CaptureReport report;
    FormStatus error = read(c.file.data(), c.file.size(), c.rate, song, report);
    EXPECT_EQ(FormError::kNone, error.error);
    EXPECT_EQ(DumpSong(MakeSong(c.want)), DumpSong(song));
    EXPECT_EQ(c.kept, report.kept);
    EXPECT_EQ(c.dropped, report.dropped);
    EXPECT_EQ(c.rate, song.rate);
  }
}

void ExpectRefusals(const std::vector<RefusalCase>& cases, CaptureReader read) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    CaptureReport report;
    FormStatus error = read(c.file.data(), c.file.size(), 560, song, report);
    EXPECT_EQ(c.error, error.error);
    std::vector<uint64_t> numbers = {error.first, error.second, error.third};
    // Only as many numbers as the case lists are compared, so a case can leave out the later ones.
    numbers.resize(c.numbers.size());
    EXPECT_EQ(c.numbers, numbers);
    // A refused file must leave the song empty, even if the fault comes after good commands.
    EXPECT_EQ(0u, song.size());
  }
}
