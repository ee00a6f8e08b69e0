# Snapshots the registry files of a Wine prefix of its own (PREFIX, made on
# first use), runs a whole use of the program, and has the test program compare
# the files written afterwards with the snapshot. Wine writes its registry files
# when its server ends, so the server is waited for on both sides; the build's
# shared prefix keeps its server running, so it is not used here.
foreach(var WINE_RUN WINESERVER PREFIX TEST_PROGRAM SNAPSHOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "registry_check.cmake: ${var} not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

function(wait_for_server)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -w)
endfunction()

# Makes the prefix if this is its first use, then uses the program once: a
# new prefix's first sessions write Wine's own keys (the display's, the
# shell's for the file chooser), which are not the program's.
run(${CMAKE_COMMAND} -E env VELKARO_WINEPREFIX=${PREFIX} ${WINE_RUN} ${TEST_PROGRAM} --gtest_list_tests)
run(${CMAKE_COMMAND} -E env VELKARO_WINEPREFIX=${PREFIX} ${WINE_RUN} ${TEST_PROGRAM} --gtest_filter=Program.WholeUse*)
wait_for_server()
file(REMOVE_RECURSE ${SNAPSHOT})
file(MAKE_DIRECTORY ${SNAPSHOT})
file(GLOB reg_files ${PREFIX}/*.reg)
file(COPY ${reg_files} DESTINATION ${SNAPSHOT})

run(${CMAKE_COMMAND} -E env VELKARO_WINEPREFIX=${PREFIX} ${WINE_RUN} ${TEST_PROGRAM} --gtest_filter=Program.WholeUse*)
wait_for_server()

run(${CMAKE_COMMAND} -E env VELKARO_WINEPREFIX=${PREFIX} VELKARO_REGISTRY_BEFORE=${SNAPSHOT}
  VELKARO_REGISTRY_AFTER=${PREFIX} ${WINE_RUN} ${TEST_PROGRAM} --gtest_filter=Registry.*)
