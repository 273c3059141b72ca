#ifndef QUILLBARROW_IO_PRINTF_LIKE_H_
#define QUILLBARROW_IO_PRINTF_LIKE_H_

// The compiler's check of a function that takes a printf format: its
// format is argument `f`, its first value argument `a`. MinGW-w64's GCC
// takes "printf" for the formats of msvcrt.dll, which has no %zu; the
// Windows build prints through MinGW-w64's own C99 printf
// (__USE_MINGW_ANSI_STDIO), whose formats are GNU's.
#if defined(__MINGW32__)
#define QB_PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define QB_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

#endif  // QUILLBARROW_IO_PRINTF_LIKE_H_
