// Writes a large capture for benchmarks: the data of a real DRO 2.0 or VGM
// capture repeated until the file reaches a given size, its header's counts
// and lengths scaled to match (a VGM loses its tag and loop point).
// Usage: make_bench_capture <MiB> <capture.dro|capture.vgm> <output>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "song/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// DRO 2.0: pairs at 0x0C, length in ms at 0x10, codemap size at 0x19.
constexpr size_t kDroPairs = 0x0C, kDroLength = 0x10, kDroCodemapSize = 0x19;
constexpr size_t kDroHeader = 0x1A;
// VGM: EOF offset at 0x04, GD3 offset at 0x14, total samples at 0x18, loop
// offset and samples at 0x1C and 0x20, data offset at 0x34.
constexpr size_t kVgmEof = 0x04, kVgmGd3 = 0x14, kVgmSamples = 0x18,
                 kVgmLoop = 0x1C, kVgmLoopSamples = 0x20, kVgmData = 0x34;
constexpr uint8_t kVgmEnd = 0x66;

void PutU32(Bytes& file, size_t at, uint32_t v) {
  WriteU16LE(file.data() + at, static_cast<uint16_t>(v));
  WriteU16LE(file.data() + at + 2, static_cast<uint16_t>(v >> 16));
}

// The header, the data to repeat and what closes it.
struct Parts {
  Bytes head, data, tail;
};

bool SplitDro(const Bytes& file, Parts& parts) {
  if (file.size() < kDroHeader ||
      std::memcmp(file.data(), "DBRAWOPL\2\0\0\0", 12) != 0)
    return false;
  size_t begin = kDroHeader + file[kDroCodemapSize];
  size_t end = begin + size_t{2} * ReadU32LE(file.data() + kDroPairs);
  if (end > file.size()) return false;
  parts.head.assign(file.begin(), file.begin() + static_cast<long>(begin));
  parts.data.assign(file.begin() + static_cast<long>(begin),
                    file.begin() + static_cast<long>(end));
  return true;
}

bool SplitVgm(const Bytes& file, Parts& parts) {
  if (file.size() < 0x40 || std::memcmp(file.data(), "Vgm ", 4) != 0)
    return false;
  size_t begin = kVgmData + ReadU32LE(file.data() + kVgmData);
  // The data runs to the tag, or to the end of the file, closed by its end
  // command.
  uint32_t gd3 = ReadU32LE(file.data() + kVgmGd3);
  size_t end =
      gd3 != 0 ? kVgmGd3 + gd3 : kVgmEof + ReadU32LE(file.data() + kVgmEof);
  if (begin < 0x40 || end > file.size() || end <= begin ||
      file[end - 1] != kVgmEnd)
    return false;
  --end;
  parts.head.assign(file.begin(), file.begin() + static_cast<long>(begin));
  parts.data.assign(file.begin() + static_cast<long>(begin),
                    file.begin() + static_cast<long>(end));
  parts.tail = {kVgmEnd};
  return true;
}

void ScaleHeader(Bytes& out, const Parts& parts, size_t repeats, bool dro) {
  Bytes& head = out;
  if (dro) {
    PutU32(head, kDroPairs,
           static_cast<uint32_t>(parts.data.size() / 2 * repeats));
    PutU32(head, kDroLength,
           static_cast<uint32_t>(ReadU32LE(parts.head.data() + kDroLength) *
                                 repeats));
    return;
  }
  PutU32(head, kVgmEof, static_cast<uint32_t>(out.size() - kVgmEof));
  PutU32(head, kVgmGd3, 0);
  PutU32(head, kVgmSamples,
         static_cast<uint32_t>(ReadU32LE(parts.head.data() + kVgmSamples) *
                               repeats));
  PutU32(head, kVgmLoop, 0);
  PutU32(head, kVgmLoopSamples, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[1]) <= 0) {
    std::fprintf(
        stderr,
        "usage: make_bench_capture <MiB> <capture.dro|capture.vgm> <output>\n");
    return 2;
  }
  size_t target = static_cast<size_t>(std::atoi(argv[1])) << 20;
  std::ifstream in(argv[2], std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)),
             std::istreambuf_iterator<char>());
  Parts parts;
  bool dro = SplitDro(file, parts);
  if (!dro && !SplitVgm(file, parts)) {
    std::fprintf(stderr, "%s is not a DRO 2.0 or VGM capture\n", argv[2]);
    return 1;
  }
  size_t room = target - parts.head.size() - parts.tail.size();
  size_t repeats = room / parts.data.size();
  Bytes out = parts.head;
  out.reserve(target);
  for (size_t i = 0; i < repeats; ++i)
    out.insert(out.end(), parts.data.begin(), parts.data.end());
  out.insert(out.end(), parts.tail.begin(), parts.tail.end());
  ScaleHeader(out, parts, repeats, dro);
  std::ofstream os(argv[3], std::ios::binary | std::ios::trunc);
  os.write(reinterpret_cast<const char*>(out.data()),
           static_cast<std::streamsize>(out.size()));
  return os ? 0 : 1;
}
