# CPack pre-build script: compresses the staged man pages with `gzip -9n`, as
# Debian policy asks of a package (no name or time stamp, so the package is
# reproducible).
file(GLOB_RECURSE velkaro_staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page IN LISTS velkaro_staged)
  if(page MATCHES "/share/man/man[^/]*/[^/]+$" AND NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "gzip ${page} failed: ${result}")
    endif()
  endif()
endforeach()
