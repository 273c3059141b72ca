#ifndef QUILLBARROW_CLI_MESSAGE_CATALOG_H_
#define QUILLBARROW_CLI_MESSAGE_CATALOG_H_

// One list of every message the tool prints, gathered from the message lists
// of the layers: io/file_actions.def, io/failed_files.def, io/messages.def
// and io/pair_events.def, forms/form_errors.def, archives/archive_errors.def
// and cli/messages.def. The manual's DIAGNOSTICS is checked against it, and
// no source prints a text that is not in it.

#include <vector>

/// A message as the code prints it: its printf format, byte for byte.
struct CatalogMessage {
  const char* name;  // its constant, or its error's value
  const char* text;
};

/// Every message, in the order of the layers from the bottom up.
std::vector<CatalogMessage> ToolMessages();

#endif  // QUILLBARROW_CLI_MESSAGE_CATALOG_H_
