# Header-only packages for a cross build. The host's copies are found under
# /usr/include, but that directory must never reach the target compiler's path
# (its C library headers would shadow the target's). Each package's headers are
# copied into the build tree and served by a config package of the same name and
# targets, so `find_package(CLI11 CONFIG)` and `find_package(nlohmann_json 3.10)`
# work unchanged.

set(VELKARO_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the host's header-only packages live")
set(VELKARO_HOST_PACKAGE_DIR /usr/share/cmake CACHE PATH "Where the host's config packages live")

# velkaro_provide_header_package(<package> <target> <header dir>...)
function(velkaro_provide_header_package package target)
  set(include_dir ${CMAKE_BINARY_DIR}/cross-packages/include)
  set(package_dir ${CMAKE_BINARY_DIR}/cross-packages/${package})
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${VELKARO_HOST_INCLUDE_DIR}/${dir})
      message(FATAL_ERROR "${package}: ${VELKARO_HOST_INCLUDE_DIR}/${dir} not found (run scripts/install-deps)")
    endif()
    file(COPY ${VELKARO_HOST_INCLUDE_DIR}/${dir} DESTINATION ${include_dir})
  endforeach()
  # The host package's version file checks the requested version; it does not depend
  # on the architecture for these header-only packages.
  configure_file(${VELKARO_HOST_PACKAGE_DIR}/${package}/${package}ConfigVersion.cmake
    ${package_dir}/${package}ConfigVersion.cmake COPYONLY)
  file(WRITE ${package_dir}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\")\n"
    "endif()\n")
  set(${package}_DIR ${package_dir} CACHE PATH "Build-tree package of the host's ${package} headers" FORCE)
endfunction()

velkaro_provide_header_package(CLI11 CLI11::CLI11 CLI)
velkaro_provide_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)
