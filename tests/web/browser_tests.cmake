# The page in headless Chromium (page_test.py): one test per case, so that they
# run side by side; the slow ones are labelled `slow`, which the web test preset
# leaves out. The site must be built (build-web/web/site) and axe-core installed
# in web/node_modules (scripts/install-deps installs it). Node runs the module
# alone where a case compares the page's words with the module's.
set(velkaro_page_test ${CMAKE_CURRENT_LIST_DIR}/page_test.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velkaro_page_test})
execute_process(COMMAND /usr/bin/python3 ${velkaro_page_test} --list
  OUTPUT_VARIABLE velkaro_page_cases RESULT_VARIABLE velkaro_page_listed)
if(NOT velkaro_page_listed EQUAL 0)
  message(FATAL_ERROR "page_test.py --list failed")
endif()
string(JOIN " " velkaro_node_command ${VELKARO_NODE} ${VELKARO_NODE_ARGS})
string(REPLACE "\n" ";" velkaro_page_cases "${velkaro_page_cases}")
foreach(line IN LISTS velkaro_page_cases)
  if(line STREQUAL "")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(GET words 0 name)
  add_test(NAME web_page.${name}
    COMMAND /usr/bin/python3 ${velkaro_page_test}
      --site ${PROJECT_BINARY_DIR}/web/site
      --axe ${PROJECT_SOURCE_DIR}/web/node_modules/axe-core/axe.min.js
      --editions ${VELKARO_EDITION_BYTES_DIR}/edition_bytes.sh
      "--node=${velkaro_node_command}"
      ${name})
  if(line MATCHES " slow$")
    set_tests_properties(web_page.${name} PROPERTIES LABELS "browser;slow" TIMEOUT 900)
  else()
    set_tests_properties(web_page.${name} PROPERTIES LABELS browser TIMEOUT 180)
  endif()
endforeach()
