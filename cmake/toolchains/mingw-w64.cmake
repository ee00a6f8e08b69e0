# Shared part of the mingw-w64 toolchains: include after setting VELKARO_MINGW_TRIPLET
# (i686-w64-mingw32 or x86_64-w64-mingw32) and VELKARO_WINE_LOADER (wine or wine64).
# Debian's posix thread model gives std::thread and std::mutex their full meaning.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${VELKARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELKARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELKARO_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VELKARO_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for the Windows target")

set(CMAKE_FIND_ROOT_PATH /usr/${VELKARO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program carries its C++ runtime, libgcc and winpthread, so it needs only
# the DLLs that come with Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest (and gtest discovery) run the test programs under Wine, in a prefix kept
# inside the build directory.
set(VELKARO_WINE_LOADER ${VELKARO_WINE_LOADER} CACHE INTERNAL "Wine loader for this architecture")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
