// Build-time tool: takes the GENMIDI lump out of a WAD (Freedoom's, from
// Debian's freedoom package) and writes it as a C++ header, the tool's
// built-in instrument bank.
// Usage: take_genmidi WAD HEADER

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "song/bytes.h"

namespace {

constexpr size_t kWadHeaderSize = 12;
constexpr size_t kWadEntrySize = 16;
constexpr char kLumpName[] = "GENMIDI";
constexpr char kBankMagic[] = "#OPL_II#";
constexpr size_t kBankBytes = 11908;
constexpr int kBytesPerLine = 16;

// The lump called GENMIDI, or nothing when the WAD holds no whole one.
std::vector<uint8_t> FindLump(const std::vector<uint8_t>& wad) {
  if (wad.size() < kWadHeaderSize) return {};
  uint64_t count = ReadU32LE(wad.data() + 4);
  uint64_t directory = ReadU32LE(wad.data() + 8);
  if (directory > wad.size() ||
      count > (wad.size() - directory) / kWadEntrySize)
    return {};
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = wad.data() + directory + i * kWadEntrySize;
    if (std::strncmp(reinterpret_cast<const char*>(entry + 8), kLumpName, 8))
      continue;
    uint64_t offset = ReadU32LE(entry);
    uint64_t size = ReadU32LE(entry + 4);
    if (offset > wad.size() || size > wad.size() - offset) return {};
    return {wad.begin() + offset, wad.begin() + offset + size};
  }
  return {};
}

bool WriteHeader(const std::vector<uint8_t>& lump, const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return false;
  std::fprintf(out,
               "// Generated at build time by take_genmidi from Freedoom's "
               "WAD; do not edit.\n"
               "#include <cstdint>\n"
               "inline constexpr uint8_t kDefaultBankLump[] = {");
  for (size_t i = 0; i < lump.size(); ++i)
    std::fprintf(out, "%s%u,", i % kBytesPerLine ? "" : "\n", lump[i]);
  std::fprintf(out, "\n};\n");
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: take_genmidi WAD HEADER\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> wad{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> lump = FindLump(wad);
  if (lump.size() < kBankBytes ||
      std::memcmp(lump.data(), kBankMagic, sizeof kBankMagic - 1) != 0) {
    std::fprintf(stderr, "take_genmidi: %s holds no GENMIDI bank\n", argv[1]);
    return 1;
  }
  if (!WriteHeader(lump, argv[2])) {
    std::fprintf(stderr, "take_genmidi: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
