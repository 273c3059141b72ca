// Writes a large capture for benchmarks: the data of a real DRO 2.0 or VGM
// capture repeated until the file reaches a given size, its header's counts
// and lengths scaled to match (a VGM loses its tag and loop point).
// Usage: make_bench_capture <MiB> <capture.dro|capture.vgm> <output>
//
// With "ambiguous" in place of the capture it writes the hardest DRO 0.1
// data it knows for the search that decides each 01 byte: nothing but the
// bytes 00, 01 and 20 in a fixed pseudo-random mix, so that almost every
// byte starts a long wait, a write to register 0x01 or another write, and
// readings of every length meet at every byte.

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
  WriteU32LE(file.data() + at, v);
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

// DRO 0.1: "DBRAWOPL", version 0.1, u32 ms, u32 data length, u32 hardware
// (0: an OPL2, where each 01 is decided on its own).
constexpr uint8_t kDro01Head[] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L',
                                  0,   0,   1,   0};
constexpr size_t kDro01Header = 24;
constexpr uint32_t kAmbiguousLength = 123456789;  // ms, matched by no reading

Bytes AmbiguousDro(size_t size) {
  const uint8_t kBytes[] = {0x00, 0x01, 0x20, 0x20};
  Bytes out(kDro01Head, kDro01Head + sizeof kDro01Head);
  out.resize(size, 0);
  PutU32(out, 12, kAmbiguousLength);
  PutU32(out, 16, static_cast<uint32_t>(size - kDro01Header));
  PutU32(out, 20, 0);
  uint32_t state = 1;
  for (size_t at = kDro01Header; at < size; ++at) {
    state = state * 1103515245u + 12345u;
    out[at] = kBytes[state >> 30];
  }
  return out;
}

bool WriteOut(const char* path, const Bytes& out) {
  std::ofstream os(path, std::ios::binary | std::ios::trunc);
  os.write(reinterpret_cast<const char*>(out.data()),
           static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(os);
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
        "usage: make_bench_capture <MiB> <capture.dro|capture.vgm|ambiguous> "
        "<output>\n");
    return 2;
  }
  size_t target = static_cast<size_t>(std::atoi(argv[1])) << 20;
  if (std::strcmp(argv[2], "ambiguous") == 0)
    return WriteOut(argv[3], AmbiguousDro(target)) ? 0 : 1;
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
  return WriteOut(argv[3], out) ? 0 : 1;
}
