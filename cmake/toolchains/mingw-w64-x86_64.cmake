# 64-bit Windows with Debian's mingw-w64 (posix threads); tests run under the 64-bit Wine loader.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELKARO_MINGW_TRIPLET x86_64-w64-mingw32)
set(VELKARO_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
