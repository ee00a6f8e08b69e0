# velkaro_edition_bytes() makes, at build time, the edition bytes of the patch
# table for the tests that are not C++, in the build tree only:
#   ${VELKARO_EDITION_BYTES_DIR}/edition_bytes.mjs  kEditions, for the Node tests
#   ${VELKARO_EDITION_BYTES_DIR}/edition_bytes.sh   shell variables and edition_code, for bash
# The program that prints the table runs where the build's programs run (under
# CMAKE_CROSSCOMPILING_EMULATOR: Wine, or Node for WebAssembly). Nothing here is
# installed: no package may hold the signatures unmasked, even as text.
set(VELKARO_EDITION_BYTES_DIR ${CMAKE_BINARY_DIR}/tests/support CACHE INTERNAL
  "Where the build writes the edition bytes for the tests that are not C++")

function(velkaro_edition_bytes)
  if(TARGET velkaro_edition_bytes)
    return()
  endif()
  set(here ${PROJECT_SOURCE_DIR}/tests/support/edition_bytes)
  add_executable(velkaro_edition_bytes ${here}/edition_bytes.cpp)
  target_link_libraries(velkaro_edition_bytes PRIVATE velkaro_model velkaro_warnings)
  if(EMSCRIPTEN)
    # Linked as the module is (web/CMakeLists.txt): Emscripten's tools find their Node modules there.
    set_target_properties(velkaro_edition_bytes PROPERTIES
      CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${VELKARO_NODE_PATH}")
  endif()
  set(runner ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(EMSCRIPTEN)
    list(APPEND runner ${VELKARO_NODE_ARGS})
  endif()
  # A list inside one -D argument: ';' would split it.
  string(REPLACE ";" "|" runner "${runner}")
  set(outputs ${VELKARO_EDITION_BYTES_DIR}/edition_bytes.mjs ${VELKARO_EDITION_BYTES_DIR}/edition_bytes.sh)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} "-DRUNNER=${runner}" -DPROGRAM=$<TARGET_FILE:velkaro_edition_bytes>
            -DTEMPLATES=${here} -DOUTPUT_DIR=${VELKARO_EDITION_BYTES_DIR} -P ${here}/write_edition_bytes.cmake
    DEPENDS velkaro_edition_bytes ${here}/write_edition_bytes.cmake ${here}/edition_bytes.mjs.in
            ${here}/edition_bytes.sh.in
    COMMENT "Writing the edition bytes for the tests in Node and bash"
    VERBATIM)
  add_custom_target(velkaro_edition_bytes_files ALL DEPENDS ${outputs})
endfunction()
