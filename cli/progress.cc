#include "cli/progress.h"

#include <cstdarg>
#include <cstdio>

namespace {

// One switch for the process, as a tool's verbosity is: the command line
// sets it before anything is printed, and nothing changes it after.
bool progressShown = true;

}  // namespace

void ShowProgress(bool shown) { progressShown = shown; }

void Progress(const char* format, ...) {
  if (!progressShown) return;
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
