#ifndef QUILLBARROW_ARCHIVES_MESSAGES_H_
#define QUILLBARROW_ARCHIVES_MESSAGES_H_

// The messages of archives/messages.def as constant arrays, which printf checks
// as it checks literals (see io/messages.h).

#define MESSAGE(name, text) inline constexpr char name[] = text;
#include "archives/messages.def"
#undef MESSAGE

#endif  // QUILLBARROW_ARCHIVES_MESSAGES_H_
