// Writes a dense MIDI file for benchmarks: one track (format 0) of
// four-note chords on eight channels, struck every few ticks and released
// before the next, in running status, until the file reaches a given size.
// Usage: make_bench_midi <MiB> <output.mid>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDivision = 480;
constexpr int kChordNotes = 4;
constexpr int kChannels = 8;
constexpr uint8_t kNoteOn = 0x90;

void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// One chord on `channel`: struck together, released 3 ticks later, then a
// tick of rest.
void PutChord(Bytes& out, int channel, int root) {
  out.insert(out.end(), {0x00, uint8_t(kNoteOn | channel)});
  for (int n = 0; n < kChordNotes; ++n) {
    if (n > 0) out.push_back(0x00);
    out.insert(out.end(), {uint8_t(root + 4 * n), 100});
  }
  for (int n = 0; n < kChordNotes; ++n)
    out.insert(out.end(), {uint8_t(n == 0 ? 3 : 0), uint8_t(root + 4 * n), 0});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_midi <MiB> <output.mid>\n");
    return 2;
  }
  size_t size = std::strtoul(argv[1], nullptr, 10) << 20;
  Bytes track;
  for (int i = 0; track.size() + 64 < size; ++i)
    PutChord(track, i % kChannels, 36 + i % 48);
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                uint8_t(kDivision >> 8), uint8_t(kDivision & 0xFF),
                'M', 'T', 'r', 'k'};
  PutBe32(file, uint32_t(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_bench_midi: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
