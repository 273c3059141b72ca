# Cross-compiling quillbarrow.exe for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev): `make win`. The posix
# flavour of the compiler is the one whose C++ runtime has std::thread and
# friends; both flavours give the same tool here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QB_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QB_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QB_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QB_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QB_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The test programs run under Wine, in a prefix of the build tree's own
# (tests/wine-run sets it up).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/wine-run)
# Everything the tool needs is in the exe: zlib, and the C++ runtime, libgcc
# and winpthread, which a fresh Windows does not have. No time stamp in the
# PE header, so that two builds give the same bytes.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
