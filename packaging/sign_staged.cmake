# Run by cpack for each Windows package after staging its files
# (CPACK_PRE_BUILD_SCRIPTS): when scripts/release signs (VELKARO_SIGN_PKCS12 is
# set), every program staged is signed in place before the ZIP or the installer
# takes it. Unset, nothing is touched and the packages are the unsigned ones.
if("$ENV{VELKARO_SIGN_PKCS12}" STREQUAL "")
  return()
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES OFF "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
list(SORT programs)
foreach(program IN LISTS programs)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sign-windows-file ${program}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "signing ${program} failed")
  endif()
endforeach()
