#ifndef QUILLBARROW_IO_PRINTABLE_PATH_H_
#define QUILLBARROW_IO_PRINTABLE_PATH_H_

// File names as the tool prints them. A name may hold any byte but '/' and
// NUL, a line break and a terminal's escape sequences included; printed as
// they are, they would split an "ERROR: " line, fake one on a successful
// run, or drive the terminal. Every message prints its paths through
// PrintablePath.

#include <string>

/// `path` with each ASCII control character (0x00 to 0x1F and 0x7F) written
/// as a C escape: "\n", "\t", "\r", "\a", "\b", "\f", "\v", else "\x1b" and
/// the like. Every other byte, UTF-8 included, is kept as it is.
std::string PrintablePath(const char* path);

inline std::string PrintablePath(const std::string& path) {
  return PrintablePath(path.c_str());
}

/// Keeps the name the tool was called by, the last part of `argv0` (after
/// its last '/' or '\\', without a trailing ".exe"), for the hints that show
/// a command to type; "quillbarrow" until set, or when `argv0` is empty.
void SetProgramName(const char* argv0);

/// That name, printable.
const std::string& ProgramName();

#endif  // QUILLBARROW_IO_PRINTABLE_PATH_H_
