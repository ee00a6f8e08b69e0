# Installs the build tree into a fresh prefix and checks that every expected
# file is there. -DBUILD_DIR, -DWORK_DIR, -DEXPECTED (paths relative to the prefix).
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path IN LISTS EXPECTED)
  if(NOT EXISTS ${WORK_DIR}/prefix/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${WORK_DIR}/prefix/bin OR NOT EXISTS ${WORK_DIR}/prefix/bin/Velkaro_Widescreen)
  message(FATAL_ERROR "the program is not in bin/")
endif()
list(LENGTH EXPECTED count)
message(STATUS "all ${count} expected files installed")
