/*
 * Holds the text of every error a form can report and prints the one that belongs to a FormStatus.
 * Each row of the table pairs a text with a MessageArgs value, which tells PrintFormError which of
 * the path, the name and the status's numbers to pass. Compile-time checks keep the rows in step
 * with the enum, since both functions look a row up by the error's own number.
 */
#include "forms/form_error.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "io/printable_path.h"

namespace {

// What a message is given, after its text.
enum class MessageArgs {
  kNothing,
  kNumbers,  // the first and second numbers
  kPath,
  kPathAndName,  // the path, then the form's name
  kPathAndNumbers,      // the path, then the first and second numbers
  kPathFormAndNumbers,  // the path, the form's name, then all three numbers
};

// `args` has to agree with the conversions in `text`: the text is chosen at run time, so the
// compiler cannot match the two. A %llu in a kPath row would make printf read an argument that was
// not passed.
struct FormErrorMessage {
  FormError error;  // the row's own index, checked below
  const char* text;
  MessageArgs args;
};

// The one message of each FormError, indexed by it; the captures' name the
// form that found them.
constexpr FormErrorMessage kFormErrorMessages[] = {
    {FormError::kNone, "", MessageArgs::kNothing},
    {FormError::kChunkCutShort,
     "ERROR: %s is cut short: its chunk length is %llu bytes but only %llu "
     "follow\n",
     MessageArgs::kPathAndNumbers},
    {FormError::kChunkTooLarge,
     "ERROR: AUDIOT chunk size exceeds 64k: the song has %llu bytes of "
     "Commands and a chunk holds at most %llu; /zrt may pack it small "
     "enough, or /truncate can cut it\n",
     MessageArgs::kNumbers},
    {FormError::kZrtInvalid, "ERROR: %s is not a valid ZRT file\n",
     MessageArgs::kPath},
    {FormError::kZrtTooLarge, "ERROR: ZRT size exceeds 64k\n",
     MessageArgs::kNothing},
    {FormError::kHeaderCutShort,
     "ERROR: %s is cut short: the header of a %s takes %llu bytes but the "
     "file has %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDataPastEnd,
     "ERROR: %s is cut short: the header of this %s puts the end of its data "
     "at byte %llu but the file has %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDataStartPastEnd,
     "ERROR: %s is not a valid %s: its data starts at byte %llu, past its end "
     "at byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kCommandCutShort,
     "ERROR: %s is cut short: the %s's command at byte %llu runs past the end "
     "of its data\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroVersion,
     "ERROR: %s is not a %s this tool knows: its version is %llu.%llu, not "
     "2.0 or 0.1\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroHardware,
     "ERROR: %s is not a valid %s: its hardware type %llu is unknown\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroLayout,
     "ERROR: %s is not a %s this tool can read: its data format is %llu and "
     "its compression %llu, not 0 and 0\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroCodemapTooLong,
     "ERROR: %s is not a valid %s: its codemap has %llu entries, more than "
     "128\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroCodemapIndex,
     "ERROR: %s is not a valid %s: the pair at byte %llu uses codemap entry "
     "%llu of only %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kDroNoData,
     "ERROR: %s has nothing to import: the header of this %s gives it %llu "
     "ms but no byte of data\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kRawClockCutShort,
     "ERROR: %s is cut short: the %s's clock change at byte %llu has no new "
     "clock\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmDataInHeader,
     "ERROR: %s is not a valid %s: its data offset points into the header, at "
     "byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmCommand,
     "ERROR: %s is not a valid %s: unknown command 0x%02llX at byte %llu\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kVgmNoOplChip,
     "ERROR: %s has nothing to import: the %s has no YM3812, YM3526 or YMF262 "
     "data\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kGzipBroken,
     "ERROR: %s is a %s whose gzip stream is broken or cut short\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kGzipNotVgm,
     "ERROR: %s is a gzip file that holds %s, not a VGM file: unpack it with "
     "gunzip first\n",
     MessageArgs::kPathAndName},
    {FormError::kGzipTooLarge,
     "ERROR: %s is a %s that inflates to more than %llu MiB, far beyond any "
     "real VGM file\n",
     MessageArgs::kPathFormAndNumbers},
    {FormError::kImportTooLong,
     "ERROR: %s is a %s that lasts more than %llu ticks at %llu Hz, longer "
     "than an IMF song can be measured\n",
     MessageArgs::kPathFormAndNumbers},
};
// Stops at the first row whose error is not its own index. With the rows of kChunkCutShort and
// kChunkTooLarge swapped, row 1 would hold error 2, and the build would fail instead of the wrong
// text being printed.
constexpr bool MessagesInOrder() {
  for (size_t i = 0; i < std::size(kFormErrorMessages); ++i)
    if (kFormErrorMessages[i].error != static_cast<FormError>(i)) return false;
  return true;
}
// Needed beside the order check, which looks only at the rows present: a new error added last in
// the enum without a row would pass that check and be looked up past the table's end.
static_assert(std::size(kFormErrorMessages) ==
                  static_cast<size_t>(FormError::kCount),
              "one message for each FormError");
static_assert(MessagesInOrder(), "each message in the row of its FormError");

}  // namespace

// The index is not checked: the values from kNone up to the last error have a row, but kCount has
// none.
const char* FormErrorText(FormError error) {
  return kFormErrorMessages[static_cast<size_t>(error)].text;
}

void PrintFormError(const FormStatus& status, const char* path,
                    const char* name) {
  // Kept in a local variable because `shown` points into it and must stay valid through the printf
  // calls below.
  std::string printable = PrintablePath(path);
  const char* shown = printable.c_str();
  const FormErrorMessage& message =
      kFormErrorMessages[static_cast<size_t>(status.error)];
  // The gzip limit is named in MiB, the unit it is set in.
  auto first = static_cast<unsigned long long>(
      status.error == FormError::kGzipTooLarge ? status.first >> 20
                                               : status.first);
  // %llu takes an unsigned long long, while uint64_t may be another type of the same size, so the
  // numbers are cast before they go to printf.
  auto second = static_cast<unsigned long long>(status.second);
  auto third = static_cast<unsigned long long>(status.third);
  switch (message.args) {
    case MessageArgs::kNothing:
      // Printed through "%s", so this text is not read as a format. For kNone it is empty and
      // nothing comes out.
      std::printf("%s", message.text);
      return;
    case MessageArgs::kNumbers:
      std::printf(message.text, first, second);
      return;
    case MessageArgs::kPath:
      std::printf(message.text, shown);
      return;
    case MessageArgs::kPathAndName:
      // kGzipNotVgm puts the name after "holds", so here it says what the gzip file contains.
      std::printf(message.text, shown, name);
      return;
    case MessageArgs::kPathAndNumbers:
      std::printf(message.text, shown, first, second);
      return;
    case MessageArgs::kPathFormAndNumbers:
      // Texts of this kind may use fewer than three numbers, as printf ignores arguments left
      // over: kDroHardware takes one and kVgmNoOplChip none. Those they use must be the first
      // ones, without a gap.
      std::printf(message.text, shown, name, first, second, third);
      return;
  }
}
