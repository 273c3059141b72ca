#ifndef QUILLBARROW_SONG_ASCII_H_
#define QUILLBARROW_SONG_ASCII_H_

// Options and the names of an archive's files are matched without regard
// to the case of ASCII letters, whatever the locale.

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// Whether `a` and `b` are the same text but for the case of ASCII letters.
inline bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

#endif  // QUILLBARROW_SONG_ASCII_H_
