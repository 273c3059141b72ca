#include "archives/huffman.h"

#include <deque>
#include <queue>
#include <utility>

#include "song/bytes.h"

namespace {

constexpr size_t kNodeSize = 4;  // two u16 children
constexpr size_t kByteValues = 256;
constexpr int kBitsPerByte = 8;

// A tree in the making, ordered by its count and then by a key that makes
// the order total: a leaf's byte, or kByteValues plus a node's rank.
struct Subtree {
  uint64_t count;
  size_t key;
  uint16_t child;  // what a parent stores to reach it

  bool operator>(const Subtree& o) const {
    return count != o.count ? count > o.count : key > o.key;
  }
};

using SubtreeQueue =
    std::priority_queue<Subtree, std::vector<Subtree>, std::greater<Subtree>>;

SubtreeQueue LeavesOf(const uint64_t (&counts)[256]) {
  SubtreeQueue queue;
  for (size_t b = 0; b < kByteValues; ++b)
    if (counts[b] != 0)
      queue.push(Subtree{counts[b], b, static_cast<uint16_t>(b)});
  if (queue.empty()) queue.push(Subtree{1, 0, 0});
  return queue;
}

}  // namespace

HuffmanDictionary ReadDictionary(const std::vector<uint8_t>& bytes) {
  HuffmanDictionary d;
  for (size_t n = 0; n < kHuffmanNodeCount; ++n) {
    d.child[n][0] = ReadU16LE(bytes.data() + n * kNodeSize);
    d.child[n][1] = ReadU16LE(bytes.data() + n * kNodeSize + 2);
  }
  return d;
}

std::vector<uint8_t> WriteDictionary(const HuffmanDictionary& dictionary) {
  std::vector<uint8_t> bytes(kDictionarySize, 0);
  for (size_t n = 0; n < kHuffmanNodeCount; ++n) {
    WriteU16LE(bytes.data() + n * kNodeSize, dictionary.child[n][0]);
    WriteU16LE(bytes.data() + n * kNodeSize + 2, dictionary.child[n][1]);
  }
  return bytes;
}

HuffmanCodes CodesOf(const HuffmanDictionary& dictionary) {
  HuffmanCodes codes;
  // Breadth first, so each byte gets its shortest code and a loop ends.
  bool seen[kHuffmanNodeCount] = {};
  std::deque<std::pair<uint16_t, std::vector<bool>>> open;
  open.push_back({kHuffmanRoot, {}});
  seen[kHuffmanRoot] = true;
  while (!open.empty()) {
    auto [node, path] = std::move(open.front());
    open.pop_front();
    for (int bit = 0; bit < 2; ++bit) {
      uint16_t child = dictionary.child[node][bit];
      std::vector<bool> code = path;
      code.push_back(bit != 0);
      if (child < kFirstNodeChild) {
        if (codes.bits[child].empty()) codes.bits[child] = std::move(code);
        continue;
      }
      size_t next = child - kFirstNodeChild;
      if (next >= kHuffmanNodeCount || seen[next]) continue;
      seen[next] = true;
      open.push_back({static_cast<uint16_t>(next), std::move(code)});
    }
  }
  return codes;
}

bool CodesEvery(const HuffmanCodes& codes, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (codes.bits[b].empty()) return false;
  return true;
}

HuffmanDictionary BuildDictionary(const uint64_t (&counts)[256]) {
  HuffmanDictionary d;
  SubtreeQueue queue = LeavesOf(counts);
  if (queue.size() == 1) {
    // One byte alone: the root leads to it either way, a code of one bit.
    d.child[kHuffmanRoot][0] = d.child[kHuffmanRoot][1] = queue.top().child;
    return d;
  }
  // k leaves take k - 1 nodes; numbered so that the last made, the root,
  // is node 254.
  size_t node = kHuffmanRoot + 2 - queue.size();
  for (size_t rank = 0; queue.size() > 1; ++rank, ++node) {
    Subtree zero = queue.top();
    queue.pop();
    Subtree one = queue.top();
    queue.pop();
    d.child[node][0] = zero.child;
    d.child[node][1] = one.child;
    queue.push(Subtree{zero.count + one.count, kByteValues + rank,
                       static_cast<uint16_t>(kFirstNodeChild + node)});
  }
  return d;
}

void CountBytes(const std::vector<uint8_t>& bytes, uint64_t (&counts)[256]) {
  for (uint8_t b : bytes) ++counts[b];
}

void EncodeBytes(const HuffmanCodes& codes, const std::vector<uint8_t>& bytes,
                 std::vector<uint8_t>& out) {
  uint8_t pending = 0;
  int used = 0;
  for (uint8_t b : bytes) {
    for (bool bit : codes.bits[b]) {
      pending = static_cast<uint8_t>(pending | (bit ? 1 << used : 0));
      if (++used == kBitsPerByte) {
        out.push_back(pending);
        pending = 0;
        used = 0;
      }
    }
  }
  if (used != 0) out.push_back(pending);
}
