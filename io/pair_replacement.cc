#include "io/pair_replacement.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "io/file_system.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/printable_path.h"
#include "io/whole_file.h"
#include "song/bytes.h"

namespace {

constexpr char kJournalSuffix[] = ".quillbarrow-journal";
constexpr uint8_t kJournalMagic[] = {'Q', 'B', 'J', '1'};
constexpr size_t kWordSize = 4;
// What a file is to the archive, in the message of one too large.
constexpr char kPartHeader[] = "header";
constexpr char kPartData[] = "data";

// A file's content as the journal tells it apart from another.
struct Fingerprint {
  uint32_t size = 0;
  uint32_t crc = 0;

  bool operator==(const Fingerprint& o) const {
    return size == o.size && crc == o.crc;
  }
};

struct Journal {
  Fingerprint oldData, newData;
  std::vector<uint8_t> oldHead, newHead;
};

Fingerprint FingerprintOf(const std::vector<uint8_t>& bytes) {
  Fingerprint f;
  f.size = static_cast<uint32_t>(bytes.size());
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB at a time; a data file never holds more.
  f.crc = static_cast<uint32_t>(
      crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
  return f;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + kWordSize);
  WriteU32LE(out.data() + out.size() - kWordSize, v);
}

void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& block) {
  PutWord(out, static_cast<uint32_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

std::vector<uint8_t> EncodeJournal(const Journal& j) {
  std::vector<uint8_t> out(kJournalMagic, kJournalMagic + sizeof kJournalMagic);
  PutWord(out, j.oldData.size);
  PutWord(out, j.oldData.crc);
  PutWord(out, j.newData.size);
  PutWord(out, j.newData.crc);
  PutBlock(out, j.oldHead);
  PutBlock(out, j.newHead);
  return out;
}

// Reads the journal a piece at a time; any piece past the end fails it.
struct JournalReader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool ok = true;

  uint32_t Word() {
    if (!ok || bytes.size() - at < kWordSize) {
      ok = false;
      return 0;
    }
    at += kWordSize;
    return ReadU32LE(bytes.data() + at - kWordSize);
  }
  std::vector<uint8_t> Block() {
    uint32_t size = Word();
    if (!ok || bytes.size() - at < size) {
      ok = false;
      return {};
    }
    at += size;
    return std::vector<uint8_t>(bytes.begin() + (at - size),
                                bytes.begin() + at);
  }
};

bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal& j) {
  if (bytes.size() < sizeof kJournalMagic ||
      std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0)
    return false;
  JournalReader r{bytes, sizeof kJournalMagic};
  j.oldData.size = r.Word();
  j.oldData.crc = r.Word();
  j.newData.size = r.Word();
  j.newData.crc = r.Word();
  j.oldHead = r.Block();
  j.newHead = r.Block();
  return r.ok && r.at == bytes.size();
}

int WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  ByteSpan span{bytes.data(), bytes.size()};
  return ReplaceFile(path.c_str(), &span, 1);
}

// The journal's most bytes: its fixed part and two headers.
constexpr uint64_t kMaxJournalBytes = 2 * kMaxArchiveHeadBytes + 64;

// What a file of the pair, or the journal, may be read as.
WholeFileLimit PartLimit(uint64_t maxSize, bool followLink = true) {
  WholeFileLimit limit;
  limit.maxSize = maxSize;
  limit.followLink = followLink;
  return limit;
}

// Whether `path` can be replaced, found as a replacement finds it: a folder
// or file that may not be written, or a device, stops the pair before any
// file of it changes.
bool CanReplace(const std::string& path) {
  Replacement trial;
  ReplaceStart start = StartReplacement(path.c_str(), trial);
  if (start == ReplaceStart::kStarted) AbandonReplacement(trial);
  if (start == ReplaceStart::kNotRegular)
    std::printf(kMsgArchiveFileNotRegular, PrintablePath(path).c_str());
  if (start == ReplaceStart::kCannotCreate)
    ReportCannotCreate(path.c_str(), trial.out.failure);
  return start == ReplaceStart::kStarted;
}

// What a file holds now, within `maxSize` bytes; a missing file counts as
// empty.
bool ReadCurrent(const std::string& path, std::vector<uint8_t>& bytes,
                 uint64_t maxSize, const char* part) {
  FileFailure failure;
  WholeFileLimit limit = PartLimit(maxSize);
  switch (ReadWholeFile(path.c_str(), bytes, &failure, &limit)) {
    case WholeFile::kRead:
    case WholeFile::kMissing:
      return true;
    case WholeFile::kUnreadable:
      ReportFailedFile(FileAction::kRead, path, failure);
      return false;
    case WholeFile::kTooLarge:
      std::printf(kMsgArchiveFileTooLarge, PrintablePath(path).c_str(),
                  static_cast<unsigned long long>(maxSize), part);
      return false;
  }
  return false;
}

// Whether the data file at `path` holds the content `want`, as far as it
// can be read.
bool HoldsNow(const std::string& path, const Fingerprint& want) {
  std::vector<uint8_t> bytes;
  WholeFileLimit limit = PartLimit(kMaxArchiveDataBytes);
  return ReadWholeFile(path.c_str(), bytes, nullptr, &limit) ==
             WholeFile::kRead &&
         FingerprintOf(bytes) == want;
}

int CreateJournal(const std::string& path, const Journal& journal) {
  std::vector<uint8_t> bytes = EncodeJournal(journal);
  ByteSpan span{bytes.data(), bytes.size()};
  return CreateNewFile(path.c_str(), &span, 1);
}

// After the data was replaced but its header could not be: the old data
// back, so that the old pair stands again; else the journal stays, for a
// run that can replace the header to finish from.
void PutDataBack(const PairPaths& paths, const std::string& journalPath,
                 const std::vector<uint8_t>& oldData) {
  if (WriteWhole(paths.data, oldData) == 0) {
    RemoveFile(journalPath);
    std::printf(kMsgDataPutBack, PrintablePath(paths.data).c_str());
    return;
  }
  std::printf(kMsgHeaderKeptInJournal, PrintablePath(paths.data).c_str(),
              PrintablePath(journalPath).c_str(),
              PrintablePath(paths.head).c_str());
}

}  // namespace

std::string JournalPath(const PairPaths& paths) {
  return paths.data + kJournalSuffix;
}

bool ReadCurrentPair(const PairPaths& paths, std::vector<uint8_t>& head,
                     std::vector<uint8_t>& data) {
  return ReadCurrent(paths.head, head, kMaxArchiveHeadBytes, kPartHeader) &&
         ReadCurrent(paths.data, data, kMaxArchiveDataBytes, kPartData);
}

int ReplacePair(const PairPaths& paths, const std::vector<uint8_t>& oldHead,
                const std::vector<uint8_t>& oldData,
                const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& data) {
  if (!CanReplace(paths.data) || !CanReplace(paths.head)) return -1;
  Journal journal{FingerprintOf(oldData), FingerprintOf(data), oldHead, head};
  std::string journalPath = JournalPath(paths);
  if (CreateJournal(journalPath, journal) != 0) return -1;
  // A failure after the rename (the folder's flush) leaves the new data in
  // place, to be taken back like the data a header cannot follow.
  bool dataFailed = WriteWhole(paths.data, data) != 0;
  if (dataFailed && (journal.newData == journal.oldData ||
                     !HoldsNow(paths.data, journal.newData))) {
    RemoveFile(journalPath);
    return -1;
  }
  if (dataFailed || WriteWhole(paths.head, head) != 0) {
    // A header replaced but not flushed has nothing to take back: the
    // journal stays, and the next run finds the write finished.
    std::vector<uint8_t> now;
    if (dataFailed || !ReadCurrent(paths.head, now, kMaxArchiveHeadBytes,
                                   kPartHeader) || now != head)
      PutDataBack(paths, journalPath, oldData);
    return -1;
  }
  RemoveFile(journalPath);
  return 0;
}

PairRecovery RecoverPair(const PairPaths& paths) {
  std::string journalPath = JournalPath(paths);
  std::vector<uint8_t> bytes;
  // A link at the journal's name is no journal of the tool's own.
  WholeFileLimit limit = PartLimit(kMaxJournalBytes, false);
  WholeFile got = ReadWholeFile(journalPath.c_str(), bytes, nullptr, &limit);
  if (got == WholeFile::kMissing) return PairRecovery::kIntact;
  Journal journal;
  if (got != WholeFile::kRead || !DecodeJournal(bytes, journal)) {
    std::printf(kMsgJournalUnreadable, PrintablePath(journalPath).c_str(),
                PrintablePath(paths.data).c_str());
    return PairRecovery::kFailed;
  }
  std::vector<uint8_t> head, data;
  if (!ReadCurrentPair(paths, head, data)) return PairRecovery::kFailed;
  Fingerprint now = FingerprintOf(data);
  if (now == journal.newData && head == journal.newHead) {
    RemoveFile(journalPath);
    std::printf(kMsgJournalRemovedFinished, PrintablePath(journalPath).c_str());
    return PairRecovery::kIntact;
  }
  if (now == journal.newData && head == journal.oldHead) {
    std::printf(kMsgFinishingWrite, PrintablePath(paths.data).c_str(),
                PrintablePath(paths.head).c_str(),
                PrintablePath(journalPath).c_str());
    if (WriteWhole(paths.head, journal.newHead) != 0)
      return PairRecovery::kFailed;
    RemoveFile(journalPath);
    return PairRecovery::kFinished;
  }
  if (now == journal.oldData && head == journal.oldHead) {
    RemoveFile(journalPath);
    std::printf(kMsgJournalRemovedUnstarted, PrintablePath(journalPath).c_str(),
                PrintablePath(paths.data).c_str());
    return PairRecovery::kIntact;
  }
  std::printf(kMsgPairChangedSinceWrite, PrintablePath(paths.data).c_str(),
              PrintablePath(paths.head).c_str(),
              PrintablePath(journalPath).c_str());
  return PairRecovery::kFailed;
}
