#include "io/printable_path.h"

#include "song/ascii.h"

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kHexDigits[] = "0123456789abcdef";

// The letter of the C escape for `c`, or 0 where it has none.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

}  // namespace

std::string PrintablePath(const char* path) {
  std::string printable;
  for (const char* p = path; *p != '\0'; ++p) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass the test below even where char is signed.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= kFirstPrintable && c != kDelete) {
      printable += *p;
    } else if (char letter = EscapeLetter(c)) {
      printable += '\\';
      printable += letter;
    } else {
      // For 0x1b the two halves pick '1' and 'b'.
      printable += "\\x";
      printable += kHexDigits[c >> 4];
      printable += kHexDigits[c & 0xF];
    }
  }
  return printable;
}

namespace {

std::string& CalledName() {
  static std::string name = "quillbarrow";
  return name;
}

}  // namespace

constexpr size_t kExeSuffixLength = 4;  // ".exe"

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  std::string name = argv0;
  size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  // Windows finds a program without its ".exe", so the hint is typed the
  // same way there as anywhere else.
  if (name.size() > kExeSuffixLength &&
      EqualsIgnoringCase(name.c_str() + name.size() - kExeSuffixLength, ".exe"))
    name.erase(name.size() - kExeSuffixLength);
  if (!name.empty()) CalledName() = PrintablePath(name);
}

const std::string& ProgramName() { return CalledName(); }
