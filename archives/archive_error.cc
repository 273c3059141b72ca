/*
 * Turns a failure found in an archive, an error code with up to four numbers, into one line of
 * text on stdout. The code selects a row of a constant table, and the row pairs a printf text with
 * the list of values its conversions take. PrintArchiveError walks text and list together, and
 * PrintPart fetches each value from the status, the paths or a constant. The table's size, order
 * and argument types are proven at compile time, which is why the printing code checks none of
 * them as it runs.
 */
#include "archives/archive_error.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "archives/packed_archive.h"
#include "io/printable_path.h"

namespace {

// What a message's conversions are given, in the order its text uses them:
// a path or the archive's kind for "%s", a number for "%llu".
enum class Arg {
  // Must stay the first enumerator: the slots a row leaves out are zero-initialized, and zero has
  // to mean the end of the list.
  kEnd,         // no more
  // The values printed with "%s" run from here to kName without a gap, since IsText tests them as
  // a range. A new text value belongs inside that run and a new number after it.
  kData,        // the data file's path
  kHead,        // the header's path
  kDictionary,  // the dictionary's path
  kName,        // the archive's kind, "audio archive"
  // What `first`, `second` and `third` hold depends on the row: kSongTooLarge takes its chunk
  // number from `third` and a byte count from `first`, while kSongCutShort has the chunk in
  // `first`.
  kFirst,
  kSecond,
  kThird,
  kSecondLess1,  // the last of `second` items counted from 0
  // This and kDictionarySize print constants, so the status need not carry them.
  kMaxSongChunk,
  kDictionarySize,
  kSecondsThatFit,  // `second` ticks in whole seconds at the archive's rate
  kSeconds,         // `fourth` ticks, the whole song's, likewise
};
// The longest row, kSongTooLarge, uses all seven. Such a row has no kEnd, so a loop over `args`
// must also stop at the array's bound.
constexpr size_t kMaxArgs = 7;

struct ArchiveErrorMessage {
  // Lookup goes by position and never reads this field; it is there for MessagesInOrder to compare
  // with the position.
  ArchiveError error;  // the row's own index, checked below
  const char* text;
  Arg args[kMaxArgs];  // kEnd after the last
};

using A = Arg;

// The one message of each ArchiveError, indexed by it.
constexpr ArchiveErrorMessage kArchiveErrorMessages[] = {
    {ArchiveError::kNone, "", {}},
    {ArchiveError::kHeaderSize,
     "ERROR: %s is not the header of an %s: its %llu bytes are not two or "
     "more 4-byte offsets\n",
     {A::kHead, A::kName, A::kFirst}},
    {ArchiveError::kFirstOffset,
     "ERROR: %s is not the header of an %s: its first offset is %llu, not 0\n",
     {A::kHead, A::kName, A::kFirst}},
    {ArchiveError::kOffsetFalls,
     "ERROR: %s is not the header of an %s: offset %llu, %llu, falls below "
     "the one before it, %llu\n",
     {A::kHead, A::kName, A::kFirst, A::kSecond, A::kThird}},
    {ArchiveError::kOffsetPastEnd,
     "ERROR: %s does not match %s: its offset %llu, %llu, lies past the end "
     "of the data at byte %llu\n",
     {A::kHead, A::kData, A::kFirst, A::kSecond, A::kThird}},
    {ArchiveError::kDataPastEnd,
     "ERROR: %s does not match %s: its last offset ends the chunks at byte "
     "%llu, but the data has %llu bytes\n",
     {A::kHead, A::kData, A::kFirst, A::kSecond}},
    {ArchiveError::kNoMarkers,
     "ERROR: %s has no \"!ID!\" markers to show where its songs start: name "
     "a song's chunk with /song c<chunk>\n",
     {A::kData}},
    {ArchiveError::kMarkersInconsistent,
     "ERROR: %s has \"!ID!\" markers that do not agree: chunk %llu holds one "
     "alone, but chunk %llu does not end with one; name a song's chunk with "
     "/song c<chunk>\n",
     {A::kData, A::kFirst, A::kSecond}},
    {ArchiveError::kSongCutShort,
     "ERROR: %s is cut short: song chunk %llu gives a length of %llu bytes "
     "but holds %llu after it\n",
     {A::kData, A::kFirst, A::kSecond, A::kThird}},
    {ArchiveError::kSongLengthNotWhole,
     "ERROR: %s is not a valid %s: song chunk %llu gives a length of %llu "
     "bytes, not whole 4-byte Commands\n",
     {A::kData, A::kName, A::kFirst, A::kSecond}},
    {ArchiveError::kNoSongSlots, "ERROR: %s has no song slots\n", {A::kData}},
    {ArchiveError::kNoSuchSong,
     "ERROR: %s has no song %llu: its songs are 0 to %llu\n",
     {A::kData, A::kFirst, A::kSecondLess1}},
    {ArchiveError::kNoSuchChunk,
     "ERROR: %s has no chunk %llu: its chunks are 0 to %llu\n",
     {A::kData, A::kFirst, A::kSecondLess1}},
    {ArchiveError::kNotASongChunk,
     "ERROR: chunk %llu of %s is a sound, not a song: its songs start at "
     "chunk %llu\n",
     {A::kFirst, A::kData, A::kSecond}},
    {ArchiveError::kSongTooLarge,
     "ERROR: song chunk %llu of %s would take %llu bytes, more than the %llu "
     "a chunk holds: %llu of its %llu s fit, and /truncate 0 %llu keeps that "
     "opening\n",
     {A::kThird, A::kData, A::kFirst, A::kMaxSongChunk, A::kSecondsThatFit,
      A::kSeconds, A::kSecond}},
    {ArchiveError::kArchiveTooLarge,
     "ERROR: %s would grow to %llu bytes with the song put in, past what the "
     "32-bit offsets of its header reach\n",
     {A::kData, A::kFirst}},
    {ArchiveError::kPackedHeadSize,
     "ERROR: %s is not the head of a %s: its %llu bytes are not two or more "
     "4-byte offsets\n",
     {A::kHead, A::kName, A::kFirst}},
    {ArchiveError::kPackedDictionarySize,
     "ERROR: %s is not the dictionary of a %s: it has %llu bytes, not %llu\n",
     {A::kDictionary, A::kName, A::kFirst, A::kDictionarySize}},
    {ArchiveError::kPackedChunkPastEnd,
     "ERROR: %s does not match %s: chunk %llu starts at byte %llu, past the "
     "end of the data at byte %llu\n",
     {A::kHead, A::kData, A::kFirst, A::kSecond, A::kThird}},
    {ArchiveError::kPackedChunkCutShort,
     "ERROR: %s is cut short: chunk %llu ends before its %llu expanded "
     "bytes\n",
     {A::kData, A::kFirst, A::kSecond}},
    {ArchiveError::kPackedBadNode,
     "ERROR: %s does not decode with %s: chunk %llu names node %llu, past the "
     "dictionary's end\n",
     {A::kData, A::kDictionary, A::kFirst, A::kSecond}},
    {ArchiveError::kPackedOverExpanded,
     "ERROR: %s does not match %s: chunk %llu takes its chunks past %llu "
     "expanded bytes, eight for each byte of the data, which only chunks "
     "stored over one another can reach\n",
     {A::kHead, A::kData, A::kFirst, A::kSecond}},
    {ArchiveError::kPackedChunksOverlap,
     "ERROR: %s stores chunk %llu inside chunk %llu, which this tool cannot "
     "write back without breaking one of them\n",
     {A::kData, A::kFirst, A::kSecond}},
};

constexpr bool IsText(Arg arg) { return arg >= Arg::kData && arg <= Arg::kName; }

// The length of the conversion at `at`, "%s" or "%llu"; 0 for any other,
// which no message uses.
constexpr size_t ConversionLength(const char* at) {
  // Each test runs only if the one before it matched, so a '%' at the very end of a text is not
  // read past its terminator. "%%" gives 0 as well, so a text cannot hold a literal percent sign.
  if (at[1] == 's') return 2;
  if (at[1] == 'l' && at[2] == 'l' && at[3] == 'u') return 4;
  return 0;
}

// Whether the conversions of `message` take its arguments one for one, as
// printf would check a literal text.
constexpr bool ArgsMatchText(const ArchiveErrorMessage& message) {
  size_t used = 0;
  for (const char* at = message.text; *at != '\0'; ++at) {
    if (*at != '%') continue;
    size_t length = ConversionLength(at);
    // The bound is tested before `args` is read, so an eighth conversion fails the check instead
    // of indexing past the array.
    if (length == 0 || used == kMaxArgs) return false;
    Arg arg = message.args[used++];
    // kEnd here means the text has more conversions than arguments. It needs its own test, because
    // IsText is false for it and it would pass as a number at "%llu".
    if (arg == Arg::kEnd || IsText(arg) != (length == 2)) return false;
    // One less than the length, as the loop's own ++at takes the last step.
    at += length - 1;
  }
  // An argument left over is refused too: PrintArchiveError would search for its '%' and get a
  // null pointer from strchr.
  return used == kMaxArgs || message.args[used] == Arg::kEnd;
}

constexpr bool MessagesInOrder() {
  for (size_t i = 0; i < std::size(kArchiveErrorMessages); ++i)
    if (kArchiveErrorMessages[i].error != static_cast<ArchiveError>(i))
      return false;
  return true;
}
constexpr bool MessagesMatchArgs() {
  for (const ArchiveErrorMessage& message : kArchiveErrorMessages)
    if (!ArgsMatchText(message)) return false;
  return true;
}
// The array takes its size from its rows, so an enumerator added before kCount without a row stops
// the build.
static_assert(std::size(kArchiveErrorMessages) ==
                  static_cast<size_t>(ArchiveError::kCount),
              "one message for each ArchiveError");
// The count alone would accept two rows swapped, each then printing the other's message.
static_assert(MessagesInOrder(), "each message in the row of its ArchiveError");
static_assert(MessagesMatchArgs(), "each message's arguments fit its text");

void PrintNumber(const std::string& part, uint64_t number) {
  // The cast is needed because uint64_t is unsigned long on some platforms, while "%llu" takes
  // unsigned long long.
  std::printf(part.c_str(), static_cast<unsigned long long>(number));
}

// The rate the archive's songs play at.
uint64_t RateOf(const ArchivePaths& paths) {
  return paths.packed ? kPackedArchiveRate : kArchiveRate;
}

// Prints `part` of a text, which ends in the conversion of `arg`.
void PrintPart(const std::string& part, Arg arg, const ArchiveStatus& status,
               const ArchivePaths& paths) {
  // `part` is the format and must hold just the one conversion. Paths go in as arguments, so a '%'
  // in a file name prints as itself.
  switch (arg) {
    case Arg::kEnd:
      return;
    case Arg::kData:
      std::printf(part.c_str(), PrintablePath(paths.data).c_str());
      return;
    case Arg::kHead:
      std::printf(part.c_str(), PrintablePath(paths.head).c_str());
      return;
    case Arg::kDictionary:
      std::printf(part.c_str(), PrintablePath(paths.dictionary).c_str());
      return;
    case Arg::kName:
      std::printf(part.c_str(), paths.name);
      return;
    case Arg::kFirst:
      return PrintNumber(part, status.first);
    case Arg::kSecond:
      return PrintNumber(part, status.second);
    case Arg::kThird:
      return PrintNumber(part, status.third);
    case Arg::kSecondLess1:
      // Needs `second` to be at least 1: with 12 songs it prints 11, the last valid number.
      return PrintNumber(part, status.second - 1);
    case Arg::kMaxSongChunk:
      return PrintNumber(part, kMaxSongChunk);
    case Arg::kDictionarySize:
      return PrintNumber(part, kDictionarySize);
    case Arg::kSecondsThatFit:
      // Integer division drops the part of a second left over: at a rate of 100, 250 ticks would
      // print as 2.
      return PrintNumber(part, status.second / RateOf(paths));
    case Arg::kSeconds:
      return PrintNumber(part, status.fourth / RateOf(paths));
  }
}

}  // namespace

// `error` must lie below kCount, as the index is not checked. The pointer is to a string literal
// and stays valid for the whole run.
const char* ArchiveErrorText(ArchiveError error) {
  return kArchiveErrorMessages[static_cast<size_t>(error)].text;
}

// The status's error needs a row in the table here too. For kNone the loop ends at its first step
// and the empty text prints nothing.
void PrintArchiveError(const ArchiveStatus& status, const ArchivePaths& paths) {
  const ArchiveErrorMessage& message =
      kArchiveErrorMessages[static_cast<size_t>(status.error)];
  // Each argument goes out with the part of the text that ends in its
  // conversion, so that printf gets the type each conversion names.
  const char* rest = message.text;
  // For kNoSuchChunk with `first` 20 and `second` 12, the parts are "ERROR: %s" with the data
  // path, " has no chunk %llu" with 20, and ": its chunks are 0 to %llu" with 11; the newline is
  // left in `rest`.
  for (Arg arg : message.args) {
    if (arg == Arg::kEnd) break;
    // Finds a '%' for each argument because ArgsMatchText has matched them one for one.
    const char* at = std::strchr(rest, '%');
    const char* end = at + ConversionLength(at);
    // The copy gives the part its own terminator; printf on `rest` itself would run on into
    // conversions that have no argument yet.
    PrintPart(std::string(rest, end), arg, status, paths);
    rest = end;
  }
  // What remains has no conversions, so it goes out as plain text, with the line's newline.
  std::fputs(rest, stdout);
}
