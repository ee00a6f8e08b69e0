# Read by cpack once per generator. The ZIP holds the files at its top, so that
# unpacking it in the game's folder puts the programs beside the game's exe.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
