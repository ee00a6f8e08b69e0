# velkaro_message_catalogs(<target> DOMAIN <name> FUNCTION <qualified name> [DIRECTORY <dir>])
#
# Compiles each <lang>.po of DIRECTORY (po/<name>/ by default) with msgfmt --check (which refuses a
# malformed catalog or a placeholder of printf's kind that differs from the
# English) and builds the .mo bytes into <target> as the CatalogDomain that
# FUNCTION returns (declared by the caller: `const velkaro::words::CatalogDomain&
# FUNCTION() noexcept`). A file's name is its language's gettext name: de,
# pt_BR, zh_CN. The domain's template (<name>.pot) gives the pseudo-languages'.
set(VELKARO_EMBED_CATALOGS ${CMAKE_CURRENT_LIST_DIR}/EmbedCatalogs.cmake)

find_program(VELKARO_MSGFMT msgfmt REQUIRED)
find_program(VELKARO_MSGEN msgen REQUIRED)

function(velkaro_message_catalogs target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DOMAIN;FUNCTION;DIRECTORY" "")
  set(po_dir ${PROJECT_SOURCE_DIR}/po/${arg_DOMAIN})
  if(arg_DIRECTORY)
    set(po_dir ${arg_DIRECTORY})
  endif()
  file(GLOB po_files CONFIGURE_DEPENDS ${po_dir}/*.po)
  list(SORT po_files)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/catalogs/${arg_DOMAIN})
  set(mo_files)
  foreach(po IN LISTS po_files)
    get_filename_component(lang ${po} NAME_WE)
    set(mo ${out_dir}/${lang}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${VELKARO_MSGFMT} --check --strict -o ${mo} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${lang} catalog of ${arg_DOMAIN}"
      VERBATIM)
    list(APPEND mo_files ${mo})
  endforeach()
  # The pseudo-languages' catalog: the template's English, which they are made
  # from, with English's plural rule (a template without plural forms has none).
  set(pot ${po_dir}/${arg_DOMAIN}.pot)
  if(EXISTS ${pot})
    set(mo ${out_dir}/en_XA.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND sh -c "\"$1\" --no-wrap \"$2\" | sed -e '/^\"Plural-Forms: /d' -e 's|^\"Content-Type: text/plain; charset=CHARSET\\\\n\"$|&\\n\"Plural-Forms: nplurals=2; plural=(n != 1);\\\\n\"|' -e 's/charset=CHARSET/charset=UTF-8/' | \"$3\" --check-format --check-domain -o \"$4\" -"
              sh ${VELKARO_MSGEN} ${pot} ${VELKARO_MSGFMT} ${mo}
      DEPENDS ${pot}
      COMMENT "Compiling the pseudo-languages' catalog of ${arg_DOMAIN}"
      VERBATIM)
    list(APPEND mo_files ${mo})
  endif()
  set(source ${out_dir}/${arg_DOMAIN}_catalogs.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DDOMAIN=${arg_DOMAIN} -DFUNCTION=${arg_FUNCTION}
            "-DMO_FILES=${mo_files}" -P ${VELKARO_EMBED_CATALOGS}
    DEPENDS ${mo_files} ${VELKARO_EMBED_CATALOGS}
    COMMENT "Building the ${arg_DOMAIN} catalogs in"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
