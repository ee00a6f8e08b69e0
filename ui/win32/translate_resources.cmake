# cmake -DSOURCE=<English .rc> -DOUTPUT=<.rc> -DPO_DIR=<dir> [-DPOT=<.pot>] -DMSGCAT=<msgcat> -P translate_resources.cmake
#
# Writes the translated dialog templates and string table of the English
# resource script SOURCE: for each language, its LANGUAGE statement, then the
# dialogs (DIALOGEX ... END) and the STRINGTABLE of SOURCE with every quoted
# text that PO_DIR/<lang>.po translates in the translation, and the places that
# the translations' layout below gives. A text without a translation (or a
# language without a catalog) stays English. The pseudo-languages' texts are
# made from each English that POT holds, as the words layer makes them
# (PseudoText); the mirrored one's dialogs are laid out right to left. SOURCE
# itself is not changed, so English stays exactly as it is.
#
# A failure (a file that cannot be read, a catalog that msgcat refuses) stops
# the build with its message.

# The languages: gettext name, then the LANGUAGE statement's primary and sub
# language (the LANGID that ui/win32/dialog_language.cpp loads them by).
set(languages
  de "LANG_GERMAN, SUBLANG_GERMAN"
  fr "LANG_FRENCH, SUBLANG_FRENCH"
  es "LANG_SPANISH, SUBLANG_SPANISH_MODERN"
  it "LANG_ITALIAN, SUBLANG_ITALIAN"
  pl "LANG_POLISH, SUBLANG_DEFAULT"
  pt_BR "LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN"
  ru "LANG_RUSSIAN, SUBLANG_DEFAULT"
  ja "LANG_JAPANESE, SUBLANG_DEFAULT"
  zh_CN "LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED"
  # Windows' pseudo-locales qps-ploc (0x0501) and qps-plocm (0x09FF).
  en_XA "0x101, 1"
  ar_XB "0x1FF, 2")

# The translations' layout: every language but English gets it, since a
# translation runs longer than its English. A key is a dialog (its new size,
# "width height") or a dialog and a control's English text (its new place,
# "x y width height"); what is not listed keeps the English template's place.
set(layout
  IDD_ABOUT_DIALOG "292 55"
  "IDD_ABOUT_DIALOG|Velkaro_Widescreen Version 1.0" "40 10 185 8"
  "IDD_ABOUT_DIALOG|Quillmark - March 2016" "40 25 185 8"
  "IDD_ABOUT_DIALOG|OK" "235 7 50 16"
  IDD_MAIN_DIALOG "201 182"
  "IDD_MAIN_DIALOG|Go!" "15 159 70 16"
  "IDD_MAIN_DIALOG|Cancel" "116 159 70 16"
  "IDD_MAIN_DIALOG|In game display resolution options use 640 x 480 to play" "81 72 107 42"
  "IDD_MAIN_DIALOG|1280 x 720" "12 72 62 10"
  "IDD_MAIN_DIALOG|1366 x 768" "12 87 62 10"
  "IDD_MAIN_DIALOG|1920 x 1080" "12 102 66 10"
  "IDD_MAIN_DIALOG|" "7 138 187 14"
  "IDD_MAIN_DIALOG|Velkaro 1" "12 20 147 10"
  "IDD_MAIN_DIALOG|Velkaro 2" "12 33 147 10"
  "IDD_MAIN_DIALOG|Select version" "7 7 187 47"
  "IDD_MAIN_DIALOG|Select resolution" "7 58 187 73")

# The pseudo-languages' letters for ASCII ones, as words/catalog.cpp has them.
set(pseudo_lower á ƀ ç ð é ƒ ĝ ĥ í ĵ ķ ĺ ɱ ñ ö þ ǫ ŕ š ţ û ṽ ŵ ẋ ý ž)
set(pseudo_upper Å Ɓ Ç Ð É Ƒ Ĝ Ĥ Í Ĵ Ķ Ĺ Ṁ Ñ Ö Þ Ǫ Ŕ Š Ţ Û Ṽ Ŵ Ẋ Ý Ž)
set(lower_letters a b c d e f g h i j k l m n o p q r s t u v w x y z)
set(upper_letters A B C D E F G H I J K L M N O P Q R S T U V W X Y Z)

# `english` (a catalog's form: C escapes) in the pseudo-language; placeholders kept.
function(pseudo_text english mirrored out)
  string(LENGTH "${english}" length)
  set(text "[")
  set(letters 0)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${english}" ${i} 1 c)
    if(c STREQUAL "{")
      string(SUBSTRING "${english}" ${i} -1 rest)
      string(FIND "${rest}" "}" close)
      if(close GREATER -1)
        math(EXPR n "${close} + 1")
        string(SUBSTRING "${rest}" 0 ${n} placeholder)
        string(APPEND text "${placeholder}")
        math(EXPR i "${i} + ${n}")
        continue()
      endif()
    endif()
    list(FIND lower_letters "${c}" lower)
    list(FIND upper_letters "${c}" upper)
    if(lower GREATER -1)
      list(GET pseudo_lower ${lower} accented)
      string(APPEND text "${accented}")
      math(EXPR letters "${letters} + 1")
    elseif(upper GREATER -1)
      list(GET pseudo_upper ${upper} accented)
      string(APPEND text "${accented}")
      math(EXPR letters "${letters} + 1")
    else()
      string(APPEND text "${c}")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  math(EXPR tildes "(${letters} * 2 + 4) / 5")
  string(REPEAT "~" ${tildes} tail)
  string(APPEND text " ${tail}]")
  if(mirrored)
    # Between U+202E (right-to-left override) and U+202C (its end).
    set(text "‮${text}‬")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The entries of a catalog, without context or plural, as two lists (msgids,
# msgstrs), both in the catalog's escaped form. `which` is msgstr, or msgid to
# take the English itself (a template's).
function(read_catalog file which ids_out texts_out)
  execute_process(COMMAND ${MSGCAT} --no-wrap --no-location --force-po -o - ${file}
    OUTPUT_VARIABLE catalog RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot read ${file}: ${error}")
  endif()
  # Semicolons would split the lists.
  string(REPLACE ";" "\\;" catalog "${catalog}")
  string(REPLACE "\n" ";" lines "${catalog}")
  set(ids)
  set(texts)
  set(id)
  set(skip FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^msgctxt ")
      set(skip TRUE)
    elseif(line MATCHES "^msgid \"(.*)\"$")
      set(id "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^msgid_plural ")
      set(skip TRUE)
    elseif(line MATCHES "^msgstr \"(.*)\"$")
      set(text "${CMAKE_MATCH_1}")
      if(which STREQUAL "msgid")
        set(text "${id}")
      endif()
      if(NOT skip AND NOT id STREQUAL "" AND NOT text STREQUAL "")
        list(APPEND ids "${id}")
        list(APPEND texts "${text}")
      endif()
      set(skip FALSE)
    elseif(line STREQUAL "")
      set(skip FALSE)
    endif()
  endforeach()
  set(${ids_out} "${ids}" PARENT_SCOPE)
  set(${texts_out} "${texts}" PARENT_SCOPE)
endfunction()

# A quoted text of the script (`""` for a quote) in the language whose catalog
# is (ids, texts): the translation, quoted as the script quotes. An English
# with placeholders ("Version {version}") matches the text with anything in
# their place, which the translation's placeholders then take.
function(translated rc_text ids texts out)
  string(REPLACE "\"\"" "\\\"" key "${rc_text}")
  list(FIND ids "${key}" found)
  if(found EQUAL -1)
    set(index 0)
    foreach(id IN LISTS ids)
      if(id MATCHES "{[A-Za-z_]+}")
        string(REGEX REPLACE "([][\\.*+?^$()|])" "\\\\\\1" pattern "${id}")
        string(REGEX MATCHALL "{[A-Za-z_]+}" names "${id}")
        string(REGEX REPLACE "{[A-Za-z_]+}" "(.*)" pattern "${pattern}")
        if(key MATCHES "^${pattern}$")
          set(values)
          list(LENGTH names count)
          foreach(n RANGE 1 ${count})
            list(APPEND values "${CMAKE_MATCH_${n}}")
          endforeach()
          list(GET texts ${index} text)
          set(n 0)
          foreach(name IN LISTS names)
            list(GET values ${n} value)
            string(REPLACE "${name}" "${value}" text "${text}")
            math(EXPR n "${n} + 1")
          endforeach()
          string(REPLACE "\\\"" "\"\"" text "${text}")
          set(${out} "${text}" PARENT_SCOPE)
          return()
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  else()
    list(GET texts ${found} text)
    string(REPLACE "\\\"" "\"\"" rc_text "${text}")
  endif()
  set(${out} "${rc_text}" PARENT_SCOPE)
endfunction()

foreach(var SOURCE OUTPUT PO_DIR MSGCAT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "translate_resources.cmake needs -D${var}=...")
  endif()
endforeach()
file(READ ${SOURCE} source)
string(REPLACE ";" "\\;" source "${source}")
string(REPLACE "\n" ";" source_lines "${source}")

set(pot_ids)
if(DEFINED POT AND EXISTS "${POT}")
  read_catalog(${POT} msgid pot_ids pot_texts)
endif()

set(out "// Made at build time by ui/win32/translate_resources.cmake from ${SOURCE}\n")
string(APPEND out "// and the dialogs' catalogs: the templates and strings in every language but English.\n")
string(APPEND out "#pragma code_page(65001)\n#include <windows.h>\n#include <commctrl.h>\n\n#include \"win32/resource.h\"\n")

list(LENGTH languages count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET languages ${index} lang)
  list(GET languages ${next} langid)
  set(ids)
  set(texts)
  set(mirrored FALSE)
  if(lang STREQUAL "en_XA" OR lang STREQUAL "ar_XB")
    if(lang STREQUAL "ar_XB")
      set(mirrored TRUE)
    endif()
    foreach(id IN LISTS pot_ids)
      pseudo_text("${id}" ${mirrored} text)
      list(APPEND ids "${id}")
      list(APPEND texts "${text}")
    endforeach()
  elseif(EXISTS ${PO_DIR}/${lang}.po)
    read_catalog(${PO_DIR}/${lang}.po msgstr ids texts)
  endif()

  string(APPEND out "\n// ${lang}\nLANGUAGE ${langid}\n")
  set(dialog)
  set(in_block FALSE)
  foreach(line IN LISTS source_lines)
    if(line MATCHES "^([A-Z_]+) DIALOGEX ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)$")
      set(dialog ${CMAKE_MATCH_1})
      set(in_block TRUE)
      set(seen_exstyle FALSE)
      list(FIND layout "${dialog}" at)
      if(at GREATER -1)
        math(EXPR at "${at} + 1")
        list(GET layout ${at} size)
        string(REPLACE " " ", " size "${size}")
        set(line "${dialog} DIALOGEX ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${size}")
      endif()
    elseif(line STREQUAL "STRINGTABLE")
      set(dialog)
      set(in_block TRUE)
    elseif(NOT in_block)
      continue()
    elseif(line MATCHES "^(CAPTION )\"(.*)\"$")
      translated("${CMAKE_MATCH_2}" "${ids}" "${texts}" text)
      set(line "${CMAKE_MATCH_1}\"${text}\"")
    elseif(line MATCHES "^EXSTYLE (.*)$" AND mirrored)
      set(line "EXSTYLE ${CMAKE_MATCH_1} | WS_EX_LAYOUTRTL")
      set(seen_exstyle TRUE)
    elseif(line MATCHES "^FONT " AND mirrored AND NOT seen_exstyle)
      set(line "EXSTYLE WS_EX_LAYOUTRTL\n${line}")
    elseif(line MATCHES "^( *CONTROL +)\"((\"\"|[^\"])*)\"(, *[^,]+, *\"[^\"]*\", *[^,]+), *([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)$")
      set(head "${CMAKE_MATCH_1}")
      set(english "${CMAKE_MATCH_2}")
      set(rest "${CMAKE_MATCH_4}")
      set(place "${CMAKE_MATCH_5}, ${CMAKE_MATCH_6}, ${CMAKE_MATCH_7}, ${CMAKE_MATCH_8}")
      list(FIND layout "${dialog}|${english}" at)
      if(at GREATER -1)
        math(EXPR at "${at} + 1")
        list(GET layout ${at} place)
        string(REPLACE " " ", " place "${place}")
      endif()
      translated("${english}" "${ids}" "${texts}" text)
      set(line "${head}\"${text}\"${rest}, ${place}")
    elseif(line MATCHES "^( +[A-Z_]+ +)\"(.*)\"$" AND NOT dialog)
      translated("${CMAKE_MATCH_2}" "${ids}" "${texts}" text)
      set(line "${CMAKE_MATCH_1}\"${text}\"")
    elseif(line STREQUAL "END")
      set(in_block FALSE)
    endif()
    string(APPEND out "${line}\n")
    if(line STREQUAL "END")
      string(APPEND out "\n")
    endif()
  endforeach()
endforeach()

# Written only when it changes, so that the resources are not compiled again for nothing.
file(WRITE ${OUTPUT}.new "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
