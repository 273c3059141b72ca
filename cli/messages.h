#ifndef QUILLBARROW_CLI_MESSAGES_H_
#define QUILLBARROW_CLI_MESSAGES_H_

// The messages of cli/messages.def as constant arrays, which printf checks
// as it checks literals (see io/messages.h).

#include <cinttypes>

#define MESSAGE(name, text) inline constexpr char name[] = text;
#include "cli/messages.def"
#undef MESSAGE

#endif  // QUILLBARROW_CLI_MESSAGES_H_
