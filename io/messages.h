#ifndef QUILLBARROW_IO_MESSAGES_H_
#define QUILLBARROW_IO_MESSAGES_H_

// The reasons of io/messages.def as constant arrays, kMsgWroteNothing and
// the rest, which a FileFailure keeps as its `why`. printf checks a constant
// array's conversions against its arguments as it checks a literal's, so a
// message of cli/messages.def, made the same way, is printed as
// std::printf(kMsgLoading, path).

#define MESSAGE(name, text) inline constexpr char name[] = text;
#include "io/messages.def"
#undef MESSAGE

#endif  // QUILLBARROW_IO_MESSAGES_H_
