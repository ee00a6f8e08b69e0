# A library exports its include/ folder alone (docs/conventions.md), so that a
# layer including a header it does not depend on fails to compile. Checked once
# every target is declared: a folder of sources exported by mistake fails the
# configure, naming the target. The tests' own support folders are exempt, and
# so is third-party code fetched into .deps/ (SQLite's amalgamation).

# velkaro_check_exported_includes(<directory>): that directory's targets and
# those of the folders below it.
function(velkaro_check_exported_includes dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "_LIBRARY$")
      continue()
    endif()
    get_target_property(exported ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT exported)
      continue()
    endif()
    foreach(entry IN LISTS exported)
      string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" folder "${entry}")
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${folder}" NORMALIZE in_sources)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${folder}" NORMALIZE in_build)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(in_sources AND NOT in_build AND NOT relative MATCHES "^(tests|\\.deps)(/|$)" AND NOT relative MATCHES "/include$")
        message(FATAL_ERROR "${target} exports ${relative}/: a library exports its include/ folder alone")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    velkaro_check_exported_includes(${subdir})
  endforeach()
endfunction()
