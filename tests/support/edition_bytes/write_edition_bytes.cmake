# cmake -DRUNNER=... -DPROGRAM=... -DTEMPLATES=... -DOUTPUT_DIR=... -P write_edition_bytes.cmake
# Runs edition_bytes (under RUNNER, '|'-separated, when set) and fills the
# templates with its lines.
string(REPLACE "|" ";" runner "${RUNNER}")
execute_process(COMMAND ${runner} ${PROGRAM}
  OUTPUT_VARIABLE table RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${result}): ${errors}")
endif()
string(REPLACE "\r" "" table "${table}")  # a Windows program's text output
string(REGEX MATCHALL "[^\n]+" rows "${table}")

set(MJS_EDITIONS "")
set(SH_EDITIONS "")
set(editions 0)
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^([0-9]+) ([0-9a-f]+) ([0-9]+) ([0-9]+)$")
    message(FATAL_ERROR "${PROGRAM} printed an unexpected line: '${row}'")
  endif()
  set(number ${CMAKE_MATCH_1})
  set(hex ${CMAKE_MATCH_2})
  set(width ${CMAKE_MATCH_3})
  set(height ${CMAKE_MATCH_4})
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " array "${hex}")
  string(REGEX REPLACE ", $" "" array "${array}")
  string(APPEND MJS_EDITIONS "  ${number}: { signature: [${array}], width: ${width}, height: ${height} },\n")
  string(APPEND SH_EDITIONS
    "edition${number}_signature=${hex}\nedition${number}_width_at=${width}\nedition${number}_height_at=${height}\n")
  math(EXPR editions "${editions} + 1")
endforeach()
if(editions EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} printed no edition")
endif()
configure_file(${TEMPLATES}/edition_bytes.mjs.in ${OUTPUT_DIR}/edition_bytes.mjs @ONLY)
configure_file(${TEMPLATES}/edition_bytes.sh.in ${OUTPUT_DIR}/edition_bytes.sh @ONLY)
