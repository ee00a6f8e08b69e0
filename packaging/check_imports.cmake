# Checks that a Windows program imports only DLLs that every Windows installation
# has: its C++ runtime, libgcc and winpthread must be linked in, not imported.
# -DOBJDUMP (the target's objdump), -DPROGRAM.
cmake_minimum_required(VERSION 3.25)
set(allowed
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
  oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll bcrypt.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  RESULT_VARIABLE result OUTPUT_VARIABLE headers ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${error}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${headers}")
set(imports)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
endforeach()
list(REMOVE_DUPLICATES imports)
list(SORT imports)
# Every program imports from kernel32: an empty list means the output was not understood.
if(NOT "kernel32.dll" IN_LIST imports)
  message(FATAL_ERROR "no import of kernel32.dll found in:\n${headers}")
endif()
set(foreign)
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST allowed)
    list(APPEND foreign ${dll})
  endif()
endforeach()
file(SIZE ${PROGRAM} size)
string(REPLACE ";" " " shown "${imports}")
message(STATUS "${PROGRAM} (${size} bytes) imports: ${shown}")
if(foreign)
  message(FATAL_ERROR "imports DLLs that Windows does not ship: ${foreign}")
endif()
