#include "cli/message_catalog.h"

#include <cinttypes>
#include <cstddef>

#include "archives/archive_error.h"
#include "forms/form_error.h"

namespace {

// The rows of the catalogue files: MESSAGE(name, text).
#define MESSAGE(name, text) {#name, text},
const CatalogMessage kIoMessages[] = {
#include "io/messages.def"
};
const CatalogMessage kFormsMessages[] = {
#include "forms/messages.def"
};
const CatalogMessage kArchivesMessages[] = {
#include "archives/messages.def"
};
const CatalogMessage kCliMessages[] = {
#include "cli/messages.def"
};
#undef MESSAGE

template <size_t n>
void Append(std::vector<CatalogMessage>& all, const CatalogMessage (&rows)[n]) {
  all.insert(all.end(), rows, rows + n);
}

}  // namespace

std::vector<CatalogMessage> ToolMessages() {
  std::vector<CatalogMessage> all;
  Append(all, kIoMessages);
  Append(all, kFormsMessages);
  Append(all, kArchivesMessages);
  // kNone, the first of each table, is no message.
  for (size_t i = 1; i < static_cast<size_t>(FormError::kCount); ++i)
    all.push_back({"FormError", FormErrorText(static_cast<FormError>(i))});
  for (size_t i = 1; i < static_cast<size_t>(ArchiveError::kCount); ++i)
    all.push_back(
        {"ArchiveError", ArchiveErrorText(static_cast<ArchiveError>(i))});
  Append(all, kCliMessages);
  return all;
}
