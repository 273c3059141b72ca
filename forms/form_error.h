#ifndef QUILLBARROW_FORMS_FORM_ERROR_H_
#define QUILLBARROW_FORMS_FORM_ERROR_H_

// The one home of the messages of every failure a form can report: a table
// indexed by FormError (form_error.cc), which the compiler checks is
// complete and in order.

#include "forms/file_form.h"

/// Prints the one "ERROR: " line of `status`, found by the form named
/// `name` in the file at `path`; nothing when the status is kNone.
void PrintFormError(const FormStatus& status, const char* path,
                    const char* name);

/// The text of the message PrintFormError prints for `error`, with its
/// conversions; "" for kNone.
const char* FormErrorText(FormError error);

#endif  // QUILLBARROW_FORMS_FORM_ERROR_H_
