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

// What a file holds now; a missing file counts as empty.
bool ReadCurrent(const std::string& path, std::vector<uint8_t>& bytes) {
  FileFailure failure;
  if (ReadWholeFile(path.c_str(), bytes, &failure) == WholeFile::kUnreadable) {
    ReportFailedFile(FileAction::kRead, path, failure);
    return false;
  }
  return true;
}

// Whether the file at `path` holds the content `want`, as far as it can be
// read.
bool HoldsNow(const std::string& path, const Fingerprint& want) {
  std::vector<uint8_t> bytes;
  return ReadWholeFile(path.c_str(), bytes) == WholeFile::kRead &&
         FingerprintOf(bytes) == want;
}

}  // namespace

std::string JournalPath(const PairPaths& paths) {
  return paths.data + kJournalSuffix;
}

bool ReadCurrentPair(const PairPaths& paths, std::vector<uint8_t>& head,
                     std::vector<uint8_t>& data) {
  return ReadCurrent(paths.head, head) && ReadCurrent(paths.data, data);
}

int ReplacePair(const PairPaths& paths, const std::vector<uint8_t>& oldHead,
                const std::vector<uint8_t>& oldData,
                const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& data) {
  if (!CanReplace(paths.data) || !CanReplace(paths.head)) return -1;
  Journal journal{FingerprintOf(oldData), FingerprintOf(data), oldHead, head};
  std::string journalPath = JournalPath(paths);
  if (WriteWhole(journalPath, EncodeJournal(journal)) != 0) return -1;
  // A failure after the rename (the folder's flush) leaves the new data in
  // place: then the journal stays, for the next run to finish from.
  bool dataFailed = WriteWhole(paths.data, data) != 0;
  if (dataFailed && (journal.newData == journal.oldData ||
                     !HoldsNow(paths.data, journal.newData))) {
    RemoveFile(journalPath);
    return -1;
  }
  if (dataFailed || WriteWhole(paths.head, head) != 0) {
    std::printf(kMsgHeaderKeptInJournal, PrintablePath(paths.data).c_str(),
                PrintablePath(journalPath).c_str());
    return -1;
  }
  RemoveFile(journalPath);
  return 0;
}

PairRecovery RecoverPair(const PairPaths& paths) {
  std::string journalPath = JournalPath(paths);
  std::vector<uint8_t> bytes;
  WholeFile got = ReadWholeFile(journalPath.c_str(), bytes);
  if (got == WholeFile::kMissing) return PairRecovery::kIntact;
  Journal journal;
  if (got == WholeFile::kUnreadable || !DecodeJournal(bytes, journal)) {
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
