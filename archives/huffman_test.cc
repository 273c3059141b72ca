#include "archives/huffman.h"

#include <gtest/gtest.h>

#include <numeric>

#include "archives/packed_archive.h"
#include "tests/test_util.h"

namespace {

// `bytes` coded with `dictionary` and read back by the archive's own
// decoder, as a packed archive of one chunk.
Bytes RoundTrip(const HuffmanDictionary& dictionary, const Bytes& bytes) {
  Bytes data(4);
  WriteU32LE(data.data(), static_cast<uint32_t>(bytes.size()));
  EncodeBytes(CodesOf(dictionary), bytes, data);
  Bytes head(8);
  WriteU32LE(head.data() + 4, static_cast<uint32_t>(data.size()));
  AudioArchive archive;
  EXPECT_TRUE(
      UnpackAudioArchive(head, WriteDictionary(dictionary), data, archive).ok());
  return archive.chunks.empty() ? Bytes{} : archive.chunks[0];
}

size_t CodedBits(const HuffmanCodes& codes, const uint64_t (&counts)[256]) {
  size_t bits = 0;
  for (size_t b = 0; b < 256; ++b) bits += counts[b] * codes.bits[b].size();
  return bits;
}

// Counts that make the deepest tree: each byte as frequent as all the
// rarer ones together, so one code takes 40 bits.
void Fibonacci(uint64_t (&counts)[256]) {
  uint64_t a = 1, b = 1;
  for (int i = 0; i < 41; ++i) {
    counts[i] = a;
    uint64_t next = a + b;
    a = b;
    b = next;
  }
}

TEST(Huffman, BuiltDictionariesCodeEveryCountedByteAndDecodeBack) {
  struct Case {
    const char* name;
    void (*fill)(uint64_t (&)[256]);
  };
  const Case cases[] = {
      {"none counted", [](uint64_t(&)[256]) {}},
      {"one byte", [](uint64_t(&c)[256]) { c[0x41] = 9; }},
      {"two bytes", [](uint64_t(&c)[256]) { c[0] = 1, c[255] = 1000; }},
      {"every byte alike", [](uint64_t(&c)[256]) { std::fill(c, c + 256, 3); }},
      {"a deep tree", Fibonacci},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t counts[256] = {};
    c.fill(counts);
    HuffmanDictionary dictionary = BuildDictionary(counts);
    HuffmanCodes codes = CodesOf(dictionary);
    Bytes bytes;
    for (size_t b = 0; b < 256; ++b)
      if (counts[b] != 0) bytes.push_back(static_cast<uint8_t>(b));
    if (bytes.empty()) bytes.push_back(0);  // what no count gives a code
    for (size_t i = 0, n = bytes.size(); i < 3 * n; ++i)
      bytes.push_back(bytes[i * 7 % n]);
    ASSERT_TRUE(CodesEvery(codes, bytes));
    EXPECT_EQ(bytes, RoundTrip(dictionary, bytes));
    // The same counts build the same dictionary.
    EXPECT_EQ(WriteDictionary(dictionary), WriteDictionary(BuildDictionary(counts)));
  }
}

TEST(Huffman, CodesAreAsShortAsHuffmansAndAnUncodedByteIsSeen) {
  // The textbook case: 5, 9, 12, 13, 16, 45 take 224 bits in all.
  uint64_t counts[256] = {};
  const uint64_t textbook[] = {5, 9, 12, 13, 16, 45};
  for (size_t i = 0; i < 6; ++i) counts['a' + i] = textbook[i];
  HuffmanCodes codes = CodesOf(BuildDictionary(counts));
  EXPECT_EQ(224u, CodedBits(codes, counts));
  EXPECT_EQ(1u, codes.bits['f'].size());
  EXPECT_FALSE(CodesEvery(codes, Bytes{'a', 'g'}));
  uint64_t deep[256] = {};
  Fibonacci(deep);
  EXPECT_EQ(40u, CodesOf(BuildDictionary(deep)).bits[0].size());
}

TEST(Huffman, ADictionaryThatLoopsStillYieldsTheCodesItHas) {
  // The root's bit 0 is byte 7; bit 1 leads to node 3, whose children are
  // the root again and byte 9.
  HuffmanDictionary d;
  d.child[kHuffmanRoot][0] = 7;
  d.child[kHuffmanRoot][1] = kFirstNodeChild + 3;
  d.child[3][0] = kFirstNodeChild + kHuffmanRoot;
  d.child[3][1] = 9;
  HuffmanCodes codes = CodesOf(d);
  EXPECT_EQ(std::vector<bool>{false}, codes.bits[7]);
  EXPECT_EQ((std::vector<bool>{true, true}), codes.bits[9]);
  EXPECT_EQ((Bytes{9, 7, 7, 9}), RoundTrip(d, Bytes{9, 7, 7, 9}));
}

}  // namespace
