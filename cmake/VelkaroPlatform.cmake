# The one way a library splits by platform: a unit's interface in one shared
# header, what both platforms share in <unit>.cpp, and the rest in
# <unit>_win32.cpp on Windows or <unit>_posix.cpp everywhere else (Linux, and
# WebAssembly, whose C library is POSIX's). What a platform links or finds
# besides stays in the library's own if(WIN32). VELKARO_PLATFORM is that part
# of the file names, for a test program's sources too.
if(WIN32)
  set(VELKARO_PLATFORM win32)
else()
  set(VELKARO_PLATFORM posix)
endif()

# velkaro_platform_sources(<target> <unit>...): adds <unit>_${VELKARO_PLATFORM}.cpp
# of the calling folder to the target's private sources, for each unit.
function(velkaro_platform_sources target)
  foreach(unit IN LISTS ARGN)
    target_sources(${target} PRIVATE ${unit}_${VELKARO_PLATFORM}.cpp)
  endforeach()
endfunction()
