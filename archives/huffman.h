#ifndef QUILLBARROW_ARCHIVES_HUFFMAN_H_
#define QUILLBARROW_ARCHIVES_HUFFMAN_H_

// The Huffman code of the packed audio archives (packed_archive.h), as the
// games decode it:
//
//   the dictionary, 1024 bytes: 256 nodes of two u16, the child for bit 0
//     and for bit 1; only the first 255 are read, node 254 is the root.
//     A child below 256 is an output byte, 256 or more the node
//     (child - 256).
//   coded bytes: each byte's bits taken lowest first, from the root down
//     to an output byte, then from the root again; the last byte is padded
//     with 0 bits, as the decoder stops at the stated length.
//
// A dictionary read from a file may hold nodes no code reaches, or paths
// that loop; only the codes that lead from the root to a byte count.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kDictionarySize = 1024;
constexpr size_t kHuffmanNodeCount = 255;  // the nodes read; the last is unused
constexpr uint16_t kHuffmanRoot = 254;
constexpr uint16_t kFirstNodeChild = 256;  // children from here are nodes

/// A node's two children: [0] for bit 0, [1] for bit 1.
struct HuffmanDictionary {
  uint16_t child[kHuffmanNodeCount][2] = {};
};

/// Each byte's code, its bits in the order they are written; empty for a
/// byte the dictionary does not code.
struct HuffmanCodes {
  std::vector<bool> bits[256];
};

/// The dictionary in `bytes`, which must hold kDictionarySize bytes.
HuffmanDictionary ReadDictionary(const std::vector<uint8_t>& bytes);

/// The dictionary's kDictionarySize bytes; the unused last node is 0.
std::vector<uint8_t> WriteDictionary(const HuffmanDictionary& dictionary);

/// The shortest code the dictionary gives each byte, found from the root.
HuffmanCodes CodesOf(const HuffmanDictionary& dictionary);

/// Whether `codes` hold a code for every byte of `bytes`.
bool CodesEvery(const HuffmanCodes& codes, const std::vector<uint8_t>& bytes);

/// A Huffman dictionary built for bytes counted `counts`: every byte counted
/// at least once gets a code, shorter for the more frequent (ties broken
/// by the byte, so the same counts always give the same dictionary). With
/// no byte counted, byte 0 is coded.
HuffmanDictionary BuildDictionary(const uint64_t (&counts)[256]);

/// Adds the count of each byte of `bytes` to `counts`.
void CountBytes(const std::vector<uint8_t>& bytes, uint64_t (&counts)[256]);

/// `bytes` coded with `codes`, which must code every one of them, and
/// appended to `out`.
void EncodeBytes(const HuffmanCodes& codes, const std::vector<uint8_t>& bytes,
                 std::vector<uint8_t>& out);

#endif  // QUILLBARROW_ARCHIVES_HUFFMAN_H_
