# CPack pre-build script: when SOURCE_DATE_EPOCH is set (scripts/release sets the
# commit's time), gives every staged file and folder that time, so that the ZIPs,
# the installers' data and the .deb, which keep each file's time, are the same in
# every build of the commit. Runs after every other pre-build script.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "setting the staged files' times failed: ${result}")
endif()
