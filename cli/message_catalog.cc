#include "cli/message_catalog.h"

#include <cinttypes>
#include <cstddef>

namespace {

// The text of an error's row: the first of its arguments, the ones printf
// is given after it left aside (the 0 gives the rest one at least).
#define ROW_TEXT(...) FIRST_OF(__VA_ARGS__, 0)
#define FIRST_OF(text, ...) text

// The rows of the message lists: MESSAGE(name, text), and a row of a list
// that makes an enum, FORM_ERROR(name, text, arguments...) and the like.
#define MESSAGE(name, text) {#name, text},
#define FORM_ERROR(name, ...) {"FormError::" #name, ROW_TEXT(__VA_ARGS__)},
#define ARCHIVE_ERROR(name, ...) \
  {"ArchiveError::" #name, ROW_TEXT(__VA_ARGS__)},
#define FILE_ACTION(name, ...) {"FileAction::" #name, ROW_TEXT(__VA_ARGS__)},
#define FAILED_FILE(name, ...) {"FailedFile::" #name, ROW_TEXT(__VA_ARGS__)},
#define PAIR_EVENT(name, ...) {"PairEvent::" #name, ROW_TEXT(__VA_ARGS__)},
const CatalogMessage kIoMessages[] = {
#include "io/file_actions.def"
#include "io/failed_files.def"
#include "io/messages.def"
#include "io/pair_events.def"
};
const CatalogMessage kFormErrors[] = {
#include "forms/form_errors.def"
};
const CatalogMessage kArchiveErrors[] = {
#include "archives/archive_errors.def"
};
const CatalogMessage kCliMessages[] = {
#include "cli/messages.def"
};
#undef MESSAGE
#undef FORM_ERROR
#undef ARCHIVE_ERROR
#undef FILE_ACTION
#undef FAILED_FILE
#undef PAIR_EVENT

// The row count is deduced from the array's type, so a table can grow without a count to update
// here.
template <size_t n>
void Append(std::vector<CatalogMessage>& all, const CatalogMessage (&rows)[n]) {
  all.insert(all.end(), rows, rows + n);
}

}  // namespace

std::vector<CatalogMessage> ToolMessages() {
  std::vector<CatalogMessage> all;
  Append(all, kIoMessages);
  Append(all, kFormErrors);
  Append(all, kArchiveErrors);
  Append(all, kCliMessages);
  return all;
}
