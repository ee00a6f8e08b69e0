# 32-bit Windows with Debian's mingw-w64 (posix threads); tests run under the 32-bit Wine loader.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELKARO_MINGW_TRIPLET i686-w64-mingw32)
set(VELKARO_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
