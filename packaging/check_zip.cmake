# Builds the ZIP with CPack and checks its name and contents: exactly the expected
# files, at the ZIP's top with no folder above them (unpacked in the game's folder,
# they land beside the game's exe), and the text files with Windows line ends.
# -DBUILD_DIR, -DWORK_DIR, -DPACKAGE (file name without .zip), -DEXPECTED (file names),
# -DTEXTS (those of them that are text).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${output}")
endif()
set(zip ${WORK_DIR}/${PACKAGE}.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK_DIR}/*.zip)
  message(FATAL_ERROR "expected ${zip}, cpack made: ${made}")
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${unpacked} ${unpacked}/*)
list(SORT files)
foreach(name IN LISTS EXPECTED)
  if(NOT name IN_LIST files)
    message(FATAL_ERROR "${name} is not at the top of the ZIP; it holds: ${files}")
  endif()
endforeach()
foreach(name IN LISTS files)
  if(NOT name IN_LIST EXPECTED)
    message(FATAL_ERROR "unexpected file in the ZIP: ${name}")
  endif()
endforeach()

# file(READ) drops carriage returns from text: count the line ends byte by byte.
foreach(text IN LISTS TEXTS)
  file(READ ${unpacked}/${text} content HEX)
  string(REGEX MATCHALL ".." bytes "${content}")
  string(JOIN " " bytes ${bytes})
  string(REGEX MATCHALL "0a" line_ends "${bytes}")
  string(REGEX MATCHALL "0d 0a" crlf_ends "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH crlf_ends crlf_lines)
  if(lines EQUAL 0 OR NOT lines EQUAL crlf_lines)
    message(FATAL_ERROR "${text}: ${crlf_lines} of its ${lines} lines end in CR LF; all should")
  endif()
endforeach()
message(STATUS "${zip} holds: ${files}")
