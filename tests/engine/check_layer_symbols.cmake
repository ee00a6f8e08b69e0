# Fails when one of LIBRARIES (static libraries, ;-separated) defines or needs a
# symbol of a library its layer must not link: SQLite, nlohmann-json, or threads.
# Run as: cmake -DNM=<nm> -DLIBRARIES=<a;b> -P check_layer_symbols.cmake
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -C ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}: ${errors}")
  endif()
  foreach(forbidden IN ITEMS "sqlite3_" "nlohmann::" "pthread_create" "std::thread::" "std::mutex" "std::condition_variable")
    string(FIND "${symbols}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${symbols}" ${at} 120 context)
      message(FATAL_ERROR "${library} holds or needs ${forbidden}: ${context}")
    endif()
  endforeach()
  message(STATUS "${library}: no SQLite, JSON or threads")
endforeach()
