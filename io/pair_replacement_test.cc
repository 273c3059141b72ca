#include "io/pair_replacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_tool.h"

namespace {

// The journal's CRC-32 (the one of zlib and gzip), bit by bit, so that the
// journals below are built from the layout rather than by the code under
// test.
uint32_t Crc32(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void PutU32(Bytes& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

// A journal for the write of the pair (head, data) over (oldHead, oldData).
Bytes Journal(const Bytes& oldHead, const Bytes& oldData, const Bytes& head,
              const Bytes& data) {
  Bytes j = {'Q', 'B', 'J', '1'};
  for (const Bytes* d : {&oldData, &data}) {
    PutU32(j, static_cast<uint32_t>(d->size()));
    PutU32(j, Crc32(*d));
  }
  for (const Bytes* h : {&oldHead, &head}) {
    PutU32(j, static_cast<uint32_t>(h->size()));
    j.insert(j.end(), h->begin(), h->end());
  }
  return j;
}

const Bytes kOldHead = {0, 0, 0, 0, 9, 0, 0, 0};
const Bytes kOldData = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const Bytes kNewHead = {0, 0, 0, 0, 4, 0, 0, 0};
const Bytes kNewData = {4, 3, 2, 1};
const Bytes kJournal = Journal(kOldHead, kOldData, kNewHead, kNewData);

// A pair in a fresh folder: AUDIOHED.TST and AUDIOT.TST, each written when
// given (nullptr: missing), and the journal beside the data when given.
struct PairOnDisk {
  TempDir dir;
  PairPaths paths{dir.File("AUDIOT.TST"), dir.File("AUDIOHED.TST")};

  PairOnDisk(const Bytes* head, const Bytes* data, const Bytes* journal) {
    if (head != nullptr) WriteFile(paths.head, *head);
    if (data != nullptr) WriteFile(paths.data, *data);
    if (journal != nullptr) WriteFile(JournalPath(paths), *journal);
  }
};

}  // namespace

// Wherever a write stopped, the journal beside the pair puts it back to the
// old pair or on to the new one, and a journal that does not fit the pair is
// kept for the user to look at.
TEST(PairReplacement, RecoveryPutsEachStoppedWriteInOrder) {
  Bytes cut(kJournal.begin(), kJournal.end() - 1);
  Bytes longer = kJournal;
  longer.push_back(0);
  Bytes otherMagic = kJournal;
  otherMagic[3] = '2';
  const Bytes other = {7, 7, 7};
  const Bytes empty;
  const Bytes newPairJournal = Journal(empty, empty, kNewHead, kNewData);
  const struct {
    const char* name;
    const Bytes* head;  // before: nullptr, missing
    const Bytes* data;
    const Bytes* journal;
    PairRecovery want;
    Bytes headAfter, dataAfter;
    bool journalLeft;
  } cases[] = {
      {"no journal", &kOldHead, &kOldData, nullptr, PairRecovery::kIntact,
       kOldHead, kOldData, false},
      {"stopped before the data", &kOldHead, &kOldData, &kJournal,
       PairRecovery::kIntact, kOldHead, kOldData, false},
      {"stopped between the two files", &kOldHead, &kNewData, &kJournal,
       PairRecovery::kFinished, kNewHead, kNewData, false},
      {"stopped after both files", &kNewHead, &kNewData, &kJournal,
       PairRecovery::kIntact, kNewHead, kNewData, false},
      {"a new pair stopped before its data", nullptr, nullptr, &newPairJournal,
       PairRecovery::kIntact, empty, empty, false},
      {"data changed since", &kOldHead, &other, &kJournal,
       PairRecovery::kFailed, kOldHead, other, true},
      {"header changed since", &other, &kNewData, &kJournal,
       PairRecovery::kFailed, other, kNewData, true},
      {"journal cut short", &kOldHead, &kNewData, &cut, PairRecovery::kFailed,
       kOldHead, kNewData, true},
      {"journal a byte too long", &kOldHead, &kNewData, &longer,
       PairRecovery::kFailed, kOldHead, kNewData, true},
      {"journal of another kind", &kOldHead, &kNewData, &otherMagic,
       PairRecovery::kFailed, kOldHead, kNewData, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PairOnDisk pair(c.head, c.data, c.journal);
    EXPECT_EQ(c.want, RecoverPair(pair.paths));
    EXPECT_EQ(c.headAfter, ReadFile(pair.paths.head));
    EXPECT_EQ(c.dataAfter, ReadFile(pair.paths.data));
    EXPECT_EQ(c.journalLeft, FileExists(JournalPath(pair.paths)));
  }
}

// A write that ends leaves the new pair and no journal, over an old pair or
// where there was none.
TEST(PairReplacement, AFinishedWriteLeavesTheNewPairAlone) {
  const Bytes empty;
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over a pair" : "a new pair");
    PairOnDisk pair(existed ? &kOldHead : nullptr,
                    existed ? &kOldData : nullptr, nullptr);
    ArchiveFiles old{existed ? kOldHead : empty, {}, existed ? kOldData : empty};
    ASSERT_EQ(0, ReplacePair(pair.paths, old, {kNewHead, {}, kNewData}));
    EXPECT_EQ(kNewHead, ReadFile(pair.paths.head));
    EXPECT_EQ(kNewData, ReadFile(pair.paths.data));
    EXPECT_FALSE(FileExists(JournalPath(pair.paths)));
    EXPECT_EQ(PairRecovery::kIntact, RecoverPair(pair.paths));
  }
}
