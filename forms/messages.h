#ifndef QUILLBARROW_FORMS_MESSAGES_H_
#define QUILLBARROW_FORMS_MESSAGES_H_

// The messages of forms/messages.def as constant arrays, which printf checks
// as it checks literals (see io/messages.h).

#define MESSAGE(name, text) inline constexpr char name[] = text;
#include "forms/messages.def"
#undef MESSAGE

#endif  // QUILLBARROW_FORMS_MESSAGES_H_
