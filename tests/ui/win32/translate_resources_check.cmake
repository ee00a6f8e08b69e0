# cmake -DGENERATOR=<translate_resources.cmake> -DSOURCE=<English .rc> -DSAMPLES=<dir> -DMSGCAT=<msgcat> -DOUTPUT=<.rc> -P translate_resources_check.cmake
#
# The resource generator against a hand-made catalog (SAMPLES: de.po and
# dialogs.pot; no French): what it translates, quotes, fills in, leaves English,
# moves and mirrors.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DOUTPUT=${OUTPUT} -DPO_DIR=${SAMPLES}
    -DPOT=${SAMPLES}/dialogs.pot -DMSGCAT=${MSGCAT} -P ${GENERATOR}
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${error}")
endif()
file(READ ${OUTPUT} out)

# The block of one language: from its LANGUAGE statement to the next comment of a language.
function(language_block lang var)
  string(FIND "${out}" "\n// ${lang}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "no ${lang} block")
  endif()
  string(SUBSTRING "${out}" ${start} -1 rest)
  string(SUBSTRING "${rest}" 1 -1 rest)
  string(FIND "${rest}" "\n// " end)
  string(SUBSTRING "${rest}" 0 ${end} text)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(expect lang what)
  language_block(${lang} text)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${lang}: missing ${what}")
  endif()
endfunction()
function(expect_not lang what)
  language_block(${lang} text)
  string(FIND "${text}" "${what}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${lang}: unexpected ${what}")
  endif()
endfunction()

# Translated, with a quote as the script quotes it and the access key moved.
expect(de "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n")
expect(de "CAPTION \"Info über Velkaro_Widescreen\"")
expect(de "\"Los!\", IDC_GO")
expect(de "\"Zum Spielen in den Anzeigeoptionen des Spiels \"\"640 x 480\"\" wählen\", IDC_STATIC")
expect(de "IDS_ABOUT_MENU \"Inf&o über Velkaro_Widescreen...\"")
# A placeholder takes the script's value, where the translation puts it.
expect(de "\"1.0 ist die Version von Velkaro_Widescreen\", IDC_STATIC")
# Untranslated, or translated only in another context: English.
expect(de "\"Cancel\", IDCANCEL")
expect(de "\"Select version\", IDC_STATIC")
expect_not(de "Fenster")
# The translations' room, in a language without a catalog too; names stay.
expect(fr "IDD_MAIN_DIALOG DIALOGEX 0, 0, 201, 182\n")
expect(fr "\"Go!\", IDC_GO, \"Button\", BS_DEFPUSHBUTTON | WS_TABSTOP, 15, 159, 70, 16\n")
expect(fr "\"Velkaro 1\", IDC_EDITION_1")
expect_not(fr "WS_EX_LAYOUTRTL")
# The pseudo-languages: the template's English made long; mirrored only in ar_XB.
expect(en_XA "\"[Ĝö! ~]\", IDC_GO")
expect(en_XA "\"[Ṽéĺķáŕö_Ŵíðéšçŕééñ Ṽéŕšíöñ 1.0 ~~~~~~~~~~]\"")
expect(en_XA "\"1280 x 720\", IDC_RES_1280X720")
expect_not(en_XA "WS_EX_LAYOUTRTL")
expect(ar_XB "\"‮[Ĝö! ~]‬\", IDC_GO")
expect(ar_XB "EXSTYLE WS_EX_APPWINDOW | WS_EX_LAYOUTRTL\n")
expect(ar_XB "EXSTYLE WS_EX_LAYOUTRTL\nFONT")
