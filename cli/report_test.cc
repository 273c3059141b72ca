/*
 * Checks the exact text of the reports for hand-built problem records, without touching a file.
 * Two helpers fill in file errors and pair reports; the table pairs a call on such a record with
 * the text expected on each stream. One loop captures both streams around each call and compares
 * them whole, so a stray line from an empty part fails as surely as a missing one.
 */
#include "cli/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "archives/archive_kind.h"

namespace {

// With the defaults, the empty `file` differs from `path`, so the reporter keeps the role as
// given, and kNamed yields the plain line about the path itself. The reason is left to strerror,
// so the expected texts are the C library's own wording for each error number.
FileError FailedOn(FileAction action, const std::string& path, int error,
                   FailedFile role = FailedFile::kNamed,
                   const std::string& file = "") {
  FileError failed{action, path, {}};
  failed.failure.error = error;
  failed.failure.role = role;
  failed.failure.file = file;
  return failed;
}

// The events and the failure vary between cases while the names stay fixed, so the expected lines
// can spell them out. kNone or an unfailed FileError leaves that part silent.
PairReport PairOf(PairEvent event, FileError failed, PairEvent after) {
  PairReport report;
  report.paths = PairPaths{"AUDIOT.TST", "AUDIOHED.TST"};
  report.journal = "AUDIOT.TST.quillbarrow-journal";
  report.event = event;
  report.failed = failed;
  report.after = after;
  return report;
}

}  // namespace

// What each layer hands up comes out as its rows' lines, with their
// arguments in place, the "ERROR: " line on standard output and why on
// standard error, in the order the things happened.
TEST(Report, PrintsWhatTheLayersHandUpInTheOrderItHappened) {
  // Each `report` builds its own record and captures nothing, so the cases share no state and
  // their order does not matter.
  const struct {
    const char* name;
    std::function<void()> report;
    const char* out;
    const char* err;
  } cases[] = {
      {"a file named itself",
       [] { ReportFileError(FailedOn(FileAction::kOpen, "in.imf", ENOENT)); },
       "ERROR: could not open in.imf\n",
       "quillbarrow: in.imf: No such file or directory\n"},
      {"the temporary file beside an output",
       [] {
         // The two names differ, so the role survives and its row explains what the temporary file
         // is to out.imf.
         ReportFileError(FailedOn(FileAction::kWrite, "out.imf", ENOSPC,
                                  FailedFile::kTemporary, ".quillbarrow-1"));
       },
       "ERROR: could not write out.imf\n",
       "quillbarrow: .quillbarrow-1 (the temporary file the new out.imf is "
       "written to first): No space left on device\n"},
      {"a role whose file is the one named",
       [] {
         // The kFolder role must not show: the file equals the path, so the line is the same as
         // for kNamed.
         ReportFileError(FailedOn(FileAction::kCreate, "out.imf", EACCES,
                                  FailedFile::kFolder, "out.imf"));
       },
       "ERROR: could not create out.imf\n",
       "quillbarrow: out.imf: Permission denied\n"},
      {"nothing failed", [] { ReportFileError(FileError{}); }, "", ""},
      {"a recovery's note, then the write that failed after it",
       [] {
         // The note comes from `event`, so it precedes the error.
         ReportPair(PairOf(PairEvent::kFinishingWrite,
                           FailedOn(FileAction::kCreate, "AUDIOHED.TST", EROFS),
                           PairEvent::kNone));
       },
       "Finishing a write that stopped between AUDIOT.TST and AUDIOHED.TST: "
       "putting the header kept in AUDIOT.TST.quillbarrow-journal in place\n"
       "ERROR: could not create AUDIOHED.TST\n",
       "quillbarrow: AUDIOHED.TST: Read-only file system\n"},
      {"a write that failed, then the header kept",
       [] {
         // The note comes from `after`, so it follows the error; together with the case above this
         // pins both sides of the failure.
         ReportPair(PairOf(PairEvent::kNone,
                           FailedOn(FileAction::kWrite, "AUDIOHED.TST", EIO),
                           PairEvent::kHeaderKeptInJournal));
       },
       "ERROR: could not write AUDIOHED.TST\n"
       "AUDIOT.TST is new, and the header it needs is kept in "
       "AUDIOT.TST.quillbarrow-journal: the next run on the archive puts it "
       "in place, once AUDIOHED.TST can be replaced\n",
       "quillbarrow: AUDIOHED.TST: Input/output error\n"},
      {"an archive's numbers, one of them derived",
       [] {
         ArchiveProblem problem;
         problem.paths.kind = &kPairArchive;
         problem.paths.data = "AUDIOT.TST";
         // The count 3 is stored, and the row derives the last song from it: 3 - 1 = 2.
         problem.status = ArchiveStatus{ArchiveError::kNoSuchSong, 9, 3};
         ReportArchiveProblem(problem);
       },
       "ERROR: AUDIOT.TST has no song 9: its songs are 0 to 2\n", ""},
      {"an archive that ran out of memory",
       [] {
         // `paths.kind` is not set here. That is allowed because the status holds no error, so the
         // archive's own row, which needs the kind, is not reached.
         ArchiveProblem problem;
         problem.paths.data = "AUDIOT.TST";
         problem.outOfMemory = true;
         ReportArchiveProblem(problem);
       },
       "ERROR: out of memory while reading AUDIOT.TST\n", ""},
      {"a form's limit, named in MiB",
       [] {
         SongProblem problem;
         // The limit is held in bytes, 64 << 20 = 67108864, and must come out as 64 MiB.
         problem.status =
             FormStatus{FormError::kGzipTooLarge, uint64_t{64} << 20};
         problem.path = "big.vgz";
         problem.form = "compressed VGM file";
         ReportSongProblem(problem);
       },
       "ERROR: big.vgz is a compressed VGM file that inflates to more than 64 "
       "MiB, far beyond any real VGM file\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each stream is captured on its own, so the order of lines is checked within a stream but not
    // between the two.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.report();
    std::fflush(stdout);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.out, out);
    EXPECT_EQ(c.err, err);
  }
}
