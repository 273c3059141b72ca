#include "io/pair_replacement.h"

#include <zlib.h>

#include <cstring>

#include "io/file_system.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/whole_file.h"
#include "song/bytes.h"

namespace {

constexpr char kJournalSuffix[] = ".quillbarrow-journal";
constexpr uint8_t kJournalMagic[] = {'Q', 'B', 'J', '1'};
constexpr size_t kWordSize = 4;
constexpr size_t kMaxSides = 2;  // the header, the dictionary

// A file's content as the journal tells it apart from another.
struct Fingerprint {
  uint32_t size = 0;
  uint32_t crc = 0;

  bool operator==(const Fingerprint& o) const {
    return size == o.size && crc == o.crc;
  }
};

// The small files, the header and for a packed archive the dictionary, are
// kept whole: old and new of each, in the order they are written.
struct Journal {
  Fingerprint oldData, newData;
  std::vector<std::vector<uint8_t>> oldSides, newSides;
};

// The paths of the small files, in the order they are written.
std::vector<std::string> SidePaths(const PairPaths& paths) {
  std::vector<std::string> sides = {paths.head};
  if (!paths.dictionary.empty()) sides.push_back(paths.dictionary);
  return sides;
}

std::vector<std::vector<uint8_t>> SidesOf(const PairPaths& paths,
                                          const ArchiveFiles& files) {
  std::vector<std::vector<uint8_t>> sides = {files.head};
  if (!paths.dictionary.empty()) sides.push_back(files.dictionary);
  return sides;
}

// An empty file gives size 0 and CRC 0, equal to a default Fingerprint.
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
  for (size_t i = 0; i < j.oldSides.size(); ++i) {
    PutBlock(out, j.oldSides[i]);
    PutBlock(out, j.newSides[i]);
  }
  return out;
}

// Reads the journal a piece at a time; any piece past the end fails it.
struct JournalReader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool ok = true;

  // `at` never passes the end, so the subtraction cannot wrap. After a failed read `ok` stays
  // false and later reads give 0 or an empty block, so DecodeJournal need check only once.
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
    // The length is checked against the bytes left before anything is copied. For an 8-byte old
    // header, its length moves `at` from 20 to 24 and its bytes move it to 32.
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
  // The header's old and new, then the dictionary's for a packed archive.
  while (r.ok && r.at < bytes.size() && j.oldSides.size() < kMaxSides) {
    j.oldSides.push_back(r.Block());
    j.newSides.push_back(r.Block());
  }
  return r.ok && r.at == bytes.size() && !j.oldSides.empty();
}

int WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes,
               PairReport& report) {
  ByteSpan span{bytes.data(), bytes.size()};
  return ReplaceFile(path.c_str(), &span, 1, &report.failed);
}

// Whether `path` can be replaced, found as a replacement finds it: a folder
// or file that may not be written, or a device, stops the pair before any
// file of it changes.
bool CanReplace(const std::string& path, PairReport& report) {
  Replacement trial;
  ReplaceStart start = StartReplacement(path.c_str(), trial);
  if (start == ReplaceStart::kStarted) AbandonReplacement(trial);
  if (start == ReplaceStart::kNotRegular) {
    report.event = PairEvent::kNotRegular;
    report.refused = path;
  }
  if (start == ReplaceStart::kCannotCreate)
    FailWith(&report.failed, FileAction::kCreate, path, trial.out.failure);
  return start == ReplaceStart::kStarted;
}

// The journal's most bytes: its fixed part and two of each small file.
constexpr uint64_t kMaxJournalBytes = 2 * kMaxSides * kMaxArchiveHeadBytes + 64;

// What a file of the archive, or the journal, may be read as.
WholeFileLimit PartLimit(uint64_t maxSize, bool followLink = true) {
  WholeFileLimit limit;
  limit.maxSize = maxSize;
  limit.followLink = followLink;
  return limit;
}

// What a file holds now, within `maxSize` bytes; a missing file counts as
// empty.
bool ReadCurrent(const std::string& path, std::vector<uint8_t>& bytes,
                 FileError& error, uint64_t maxSize = kMaxArchiveHeadBytes) {
  FileFailure failure;
  WholeFileLimit limit = PartLimit(maxSize);
  WholeFile got = ReadWholeFile(path.c_str(), bytes, &failure, &limit);
  if (got == WholeFile::kTooLarge) NoteWhy(failure, kMsgTooLargeForArchive);
  if (got != WholeFile::kUnreadable && got != WholeFile::kTooLarge)
    return true;
  FailWith(&error, FileAction::kRead, path, failure);
  return false;
}

// An empty report of the pair at `paths`, to be given to `given`, if any.
PairReport& StartReport(const PairPaths& paths, PairReport* given,
                        PairReport& unsaid) {
  PairReport& report = given != nullptr ? *given : unsaid;
  report = PairReport{};
  report.paths = paths;
  report.journal = JournalPath(paths);
  return report;
}

// Whether the file at `path` holds the content `want`, as far as it can be
// read.
bool HoldsNow(const std::string& path, const Fingerprint& want) {
  std::vector<uint8_t> bytes;
  WholeFileLimit limit = PartLimit(kMaxArchiveDataBytes);
  return ReadWholeFile(path.c_str(), bytes, nullptr, &limit) ==
             WholeFile::kRead &&
         FingerprintOf(bytes) == want;
}

int CreateJournal(const Journal& journal, PairReport& report) {
  std::vector<uint8_t> bytes = EncodeJournal(journal);
  ByteSpan span{bytes.data(), bytes.size()};
  return CreateNewFile(report.journal.c_str(), &span, 1, &report.failed);
}

}  // namespace

std::string JournalPath(const PairPaths& paths) {
  return paths.data + kJournalSuffix;
}

bool ReadCurrentPair(const PairPaths& paths, ArchiveFiles& files,
                     FileError& error) {
  return ReadCurrent(paths.head, files.head, error) &&
         (paths.dictionary.empty() ||
          ReadCurrent(paths.dictionary, files.dictionary, error)) &&
         ReadCurrent(paths.data, files.data, error, kMaxArchiveDataBytes);
}

namespace {

bool Packed(const PairPaths& paths) { return !paths.dictionary.empty(); }

// Writes each small file whose bytes are not `sides` already.
bool WriteSides(const PairPaths& paths,
                const std::vector<std::vector<uint8_t>>& sides,
                const std::vector<std::vector<uint8_t>>& now,
                PairReport& report) {
  std::vector<std::string> at = SidePaths(paths);
  for (size_t i = 0; i < at.size(); ++i)
    if (now[i] != sides[i] && WriteWhole(at[i], sides[i], report) != 0)
      return false;
  return true;
}

// After the data was replaced but a small file could not follow it: the
// old files back, the small ones that changed first, then the data, so that
// the old archive stands again; else the journal stays, for a run that can
// replace them to finish from. Files that all hold their new bytes (only a
// flush failed) are left so: the next run finds the write finished.
void PutOldBack(const PairPaths& paths, const Journal& journal,
                const std::vector<uint8_t>& oldData, PairReport& report) {
  PairEvent kept = Packed(paths) ? PairEvent::kPackedSidesKeptInJournal
                                 : PairEvent::kHeaderKeptInJournal;
  ArchiveFiles now;
  FileError unsaid;  // the failure that matters is the one before
  if (!ReadCurrentPair(paths, now, unsaid)) {
    report.after = kept;
    return;
  }
  std::vector<std::vector<uint8_t>> sides = SidesOf(paths, now);
  if (sides == journal.newSides && FingerprintOf(now.data) == journal.newData)
    return;
  PairReport putBack = report;  // keeps the failure that stopped the write
  if (!WriteSides(paths, journal.oldSides, sides, putBack) ||
      WriteWhole(paths.data, oldData, putBack) != 0) {
    report.after = kept;
    return;
  }
  RemoveFile(report.journal);
  report.after = PairEvent::kOldFilesPutBack;
}

}  // namespace

int ReplacePair(const PairPaths& paths, const ArchiveFiles& old,
                const ArchiveFiles& fresh, PairReport* given) {
  PairReport unsaid;
  PairReport& report = StartReport(paths, given, unsaid);
  if (!CanReplace(paths.data, report)) return -1;
  for (const std::string& path : SidePaths(paths))
    if (!CanReplace(path, report)) return -1;
  Journal journal{FingerprintOf(old.data), FingerprintOf(fresh.data),
                  SidesOf(paths, old), SidesOf(paths, fresh)};
  if (CreateJournal(journal, report) != 0) return -1;
  // A failure after the rename (the folder's flush) leaves the new data in
  // place, to be taken back like data that its small files cannot follow.
  bool dataFailed = WriteWhole(paths.data, fresh.data, report) != 0;
  if (dataFailed && (journal.newData == journal.oldData ||
                     !HoldsNow(paths.data, journal.newData))) {
    RemoveFile(report.journal);
    return -1;
  }
  if (dataFailed ||
      !WriteSides(paths, journal.newSides, journal.oldSides, report)) {
    PutOldBack(paths, journal, old.data, report);
    return -1;
  }
  RemoveFile(report.journal);
  return 0;
}

namespace {

// Whether each of `now` is the one of `a` or, with `b`, of `b`.
bool EachIs(const std::vector<std::vector<uint8_t>>& now,
            const std::vector<std::vector<uint8_t>>& a,
            const std::vector<std::vector<uint8_t>>* b = nullptr) {
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != a[i] && (b == nullptr || now[i] != (*b)[i])) return false;
  return true;
}

// Settles the journal `journal` against the files as they are now.
PairRecovery Settle(const Journal& journal, PairReport& report) {
  const PairPaths& paths = report.paths;
  ArchiveFiles files;
  if (!ReadCurrentPair(paths, files, report.failed))
    return PairRecovery::kFailed;
  Fingerprint now = FingerprintOf(files.data);
  std::vector<std::vector<uint8_t>> sides = SidesOf(paths, files);
  if (now == journal.newData && EachIs(sides, journal.newSides)) {
    RemoveFile(report.journal);
    report.event = PairEvent::kJournalRemovedFinished;
    return PairRecovery::kIntact;
  }
  if (now == journal.newData &&
      EachIs(sides, journal.newSides, &journal.oldSides)) {
    report.event = Packed(paths) ? PairEvent::kFinishingPackedWrite
                                 : PairEvent::kFinishingWrite;
    if (!WriteSides(paths, journal.newSides, sides, report))
      return PairRecovery::kFailed;
    RemoveFile(report.journal);
    return PairRecovery::kFinished;
  }
  if (now == journal.oldData && EachIs(sides, journal.oldSides)) {
    RemoveFile(report.journal);
    report.event = PairEvent::kJournalRemovedUnstarted;
    return PairRecovery::kIntact;
  }
  report.event = Packed(paths) ? PairEvent::kPackedChangedSinceWrite
                               : PairEvent::kChangedSinceWrite;
  return PairRecovery::kFailed;
}

}  // namespace

PairRecovery RecoverPair(const PairPaths& paths, PairReport* given) {
  PairReport unsaid;
  PairReport& report = StartReport(paths, given, unsaid);
  std::vector<uint8_t> bytes;
  // A link at the journal's name is no journal of the tool's own.
  WholeFileLimit limit = PartLimit(kMaxJournalBytes, false);
  WholeFile got =
      ReadWholeFile(report.journal.c_str(), bytes, nullptr, &limit);
  if (got == WholeFile::kMissing) return PairRecovery::kIntact;
  Journal journal;
  if (got != WholeFile::kRead || !DecodeJournal(bytes, journal) ||
      journal.oldSides.size() != SidePaths(paths).size()) {
    report.event = PairEvent::kJournalUnreadable;
    return PairRecovery::kFailed;
  }
  return Settle(journal, report);
}
