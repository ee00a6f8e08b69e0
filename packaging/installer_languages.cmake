# velkaro_installer_languages(OUTPUT <.nsh> TEXTS <installer_texts.h> PO_DIR <dir> PRODUCT <name>)
#
# Writes the installer's languages as an NSIS script for NSIS.template.in: the
# standard pages' languages (MUI_LANGUAGE, English first: what NSIS shows when
# the user's UI language is none of these), then each sentence of TEXTS as a
# language string in English and in each PO_DIR/<lang>.po (English where a
# catalog lacks it). Placeholders become what the installer puts there:
# {folder} its $1, {product} PRODUCT. Run at configure time (the catalogs are
# the configure's dependencies); the script is the same for the same inputs, as
# the release's comparison of two builds needs.
find_program(VELKARO_MSGCAT msgcat REQUIRED)

function(velkaro_installer_languages)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TEXTS;PO_DIR;PRODUCT" "")
  # gettext name, NSIS' language file, its language constant.
  set(languages
    en English ENGLISH
    de German GERMAN
    fr French FRENCH
    es Spanish SPANISH
    it Italian ITALIAN
    pl Polish POLISH
    pt_BR PortugueseBR PORTUGUESEBR
    ru Russian RUSSIAN
    ja Japanese JAPANESE
    zh_CN SimpChinese SIMPCHINESE)
  # A semicolon would split the lists: it is held as ${semicolon} meanwhile.
  set(semicolon "<semicolon>")
  file(READ ${arg_TEXTS} texts)
  string(REPLACE ";" "${semicolon}" texts "${texts}")
  string(REPLACE "\n" ";" lines "${texts}")
  set(names)
  set(englishes)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^INSTALLER_TEXT\\(")
      continue()
    elseif(NOT line MATCHES "^INSTALLER_TEXT\\(([A-Z_]+), Tr\\(\"(.*)\"\\)\\)$")
      message(FATAL_ERROR "${arg_TEXTS}: not an entry: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND englishes "${CMAKE_MATCH_2}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_TEXTS})

  string(REPLACE "$" "$$" product "${arg_PRODUCT}")
  set(out "; Made by packaging/installer_languages.cmake from packaging/installer_texts.h and po/installer/.\n")
  list(LENGTH languages count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    list(GET languages ${j} file)
    string(APPEND out "!insertmacro MUI_LANGUAGE \"${file}\"\n")
  endforeach()
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET languages ${i} lang)
    list(GET languages ${k} constant)
    set(catalog)
    set(po ${arg_PO_DIR}/${lang}.po)
    if(EXISTS ${po})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${po})
      execute_process(COMMAND ${VELKARO_MSGCAT} --no-wrap --no-location -o - ${po}
        OUTPUT_VARIABLE catalog RESULT_VARIABLE result ERROR_VARIABLE error)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot read ${po}: ${error}")
      endif()
    endif()
    string(APPEND out "\n")
    set(n 0)
    foreach(name IN LISTS names)
      list(GET englishes ${n} english)
      string(REPLACE "${semicolon}" ";" english "${english}")
      math(EXPR n "${n} + 1")
      set(text "${english}")
      # The catalog's entry: `msgid "<english>"` and the msgstr on the next line.
      string(FIND "${catalog}" "\nmsgid \"${english}\"\nmsgstr \"" at)
      if(at GREATER -1)
        string(LENGTH "\nmsgid \"${english}\"\nmsgstr \"" skip)
        math(EXPR at "${at} + ${skip}")
        string(SUBSTRING "${catalog}" ${at} -1 rest)
        string(FIND "${rest}" "\"\n" end)
        string(SUBSTRING "${rest}" 0 ${end} translation)
        if(NOT translation STREQUAL "")
          set(text "${translation}")
        endif()
      endif()
      # From the catalog's escapes to NSIS': $ doubled, a quote as $\".
      string(REPLACE "$" "$$" text "${text}")
      string(REPLACE "\\\"" "$\\\"" text "${text}")
      string(REPLACE "{folder}" "$1" text "${text}")
      string(REPLACE "{product}" "${product}" text "${text}")
      string(APPEND out "LangString ${name} \${LANG_${constant}} \"${text}\"\n")
    endforeach()
  endforeach()
  file(WRITE ${arg_OUTPUT}.new "${out}")
  file(COPY_FILE ${arg_OUTPUT}.new ${arg_OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${arg_OUTPUT}.new)
endfunction()
