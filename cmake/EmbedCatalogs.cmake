# Writes OUTPUT: the .mo files of MO_FILES as the CatalogDomain DOMAIN that
# FUNCTION returns. Run by velkaro_message_catalogs at build time.
set(languages
  de kGerman fr kFrench es kSpanish it kItalian pl kPolish pt_BR kBrazilianPortuguese
  ru kRussian ja kJapanese zh_CN kSimplifiedChinese en_XA kPseudo)

set(arrays "")
set(files "")
foreach(mo IN LISTS MO_FILES)
  get_filename_component(lang ${mo} NAME_WE)
  list(FIND languages ${lang} at)
  if(at EQUAL -1 OR NOT at MATCHES "^[0-9]*[02468]$")
    message(FATAL_ERROR "${mo}: not a language the product speaks (its name is its gettext name: de, pt_BR, zh_CN)")
  endif()
  math(EXPR enum_at "${at} + 1")
  list(GET languages ${enum_at} enum)
  file(READ ${mo} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "alignas(4) constexpr unsigned char k_${lang}[${size}] = {\n${bytes}};\n")
  string(APPEND files "    {velkaro::Language::${enum}, {reinterpret_cast<const char*>(k_${lang}), sizeof k_${lang}}},\n")
  if(lang STREQUAL "en_XA")  # both pseudo-languages are made from the English
    string(APPEND files "    {velkaro::Language::kPseudoMirrored, {reinterpret_cast<const char*>(k_${lang}), sizeof k_${lang}}},\n")
  endif()
endforeach()

if(files STREQUAL "")
  set(table "constexpr std::span<const velkaro::words::CatalogFile> kFiles;\n")
else()
  set(table "const velkaro::words::CatalogFile kFiles[] = {\n${files}};\n")
endif()

file(CONFIGURE OUTPUT ${OUTPUT} CONTENT [[
// Made at build time from po/@DOMAIN@/ (cmake/EmbedCatalogs.cmake): do not edit.
#include "words/catalog.h"

namespace {
@arrays@
@table@
}  // namespace

const velkaro::words::CatalogDomain& @FUNCTION@() noexcept {
  static const velkaro::words::CatalogDomain domain{"@DOMAIN@", kFiles};
  return domain;
}
]] @ONLY)
