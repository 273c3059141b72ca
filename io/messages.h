#ifndef QUILLBARROW_IO_MESSAGES_H_
#define QUILLBARROW_IO_MESSAGES_H_

// The messages of io/messages.def as constant arrays, kMsgCouldNotOpen and
// the rest. printf checks a constant array's conversions against its
// arguments as it checks a literal's, so each is printed as
// std::printf(kMsgCouldNotOpen, path).

#define MESSAGE(name, text) inline constexpr char name[] = text;
#include "io/messages.def"
#undef MESSAGE

#endif  // QUILLBARROW_IO_MESSAGES_H_
