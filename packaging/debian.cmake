# Desktop integration of the dialog program and its Debian package (cpack -G DEB).
if(NOT TARGET Velkaro_Widescreen)
  return()
endif()

set(VELKARO_PROGRAM Velkaro_Widescreen)
set(velkaro_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(velkaro_desktop_file ${CMAKE_CURRENT_BINARY_DIR}/${VELKARO_APP_ID}.desktop)
set(velkaro_metainfo_file ${CMAKE_CURRENT_BINARY_DIR}/${VELKARO_APP_ID}.metainfo.xml)
configure_file(velkaro-widescreen.desktop.in ${velkaro_desktop_file} @ONLY)
configure_file(velkaro-widescreen.metainfo.xml.in ${velkaro_metainfo_file} @ONLY)
configure_file(Velkaro_Widescreen.1.in Velkaro_Widescreen.1 @ONLY)

install(FILES ${velkaro_desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${velkaro_metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS VELKARO_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/ui/icons/velkaro-widescreen-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VELKARO_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/ui/icons/velkaro-widescreen.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VELKARO_APP_ID}.svg)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Velkaro_Widescreen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence in Debian's machine-readable copyright format, and the package's
# changelog, compressed as Debian policy asks.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(velkaro_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE velkaro_license)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" velkaro_license "${velkaro_license}")
string(STRIP "${velkaro_license}" velkaro_license)
string(REPLACE "\n\n" "\n.\n" velkaro_license "${velkaro_license}")
string(REPLACE "\n" "\n " velkaro_license " ${velkaro_license}")
configure_file(copyright.in copyright @ONLY)
configure_file(changelog.Debian.in changelog.Debian @ONLY)
set(velkaro_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${velkaro_changelog}
  COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian > ${velkaro_changelog}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(velkaro_changelog ALL DEPENDS ${velkaro_changelog})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${velkaro_changelog} DESTINATION ${velkaro_doc_dir})
install(FILES lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

# Man pages are compressed in the package only: `cmake --install` leaves them plain.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/compress_man_pages.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own words in the dialogs (the file chooser, the message boxes) in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_PACKAGE_DESCRIPTION
  "Velkaro Widescreen changes the executable of Velkaro 1 or Velkaro 2 so that the\n"
  "game's 640 x 480 display mode comes up at a wide resolution such as 1280 x 720,\n"
  "1366 x 768 or 1920 x 1080. It rewrites at most four bytes of a recognised\n"
  "executable in place, reads them back, and restores the file on failure.\n"
  "\n"
  "The package holds the dialog program Velkaro_Widescreen and the command-line\n"
  "tool velkaro-patch, which also re-patches, restores and reports a file's state.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
include(CPack)

if(NOT VELKARO_BUILD_TESTS)
  return()
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop_file_valid COMMAND ${DESKTOP_FILE_VALIDATE} ${velkaro_desktop_file})
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  add_test(NAME metainfo_valid COMMAND ${APPSTREAMCLI} validate --no-net --explain ${velkaro_metainfo_file})
endif()

set(velkaro_expected
  ${CMAKE_INSTALL_BINDIR}/${VELKARO_PROGRAM}
  ${VELKARO_HELP_INSTALL_DIR}/user-guide.html
  ${CMAKE_INSTALL_DATADIR}/applications/${VELKARO_APP_ID}.desktop
  ${CMAKE_INSTALL_DATADIR}/metainfo/${VELKARO_APP_ID}.metainfo.xml
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/${VELKARO_APP_ID}.svg
  ${velkaro_doc_dir}/copyright
  ${velkaro_doc_dir}/changelog.Debian.gz)
foreach(tag IN LISTS VELKARO_GUIDE_LANGUAGES)
  list(APPEND velkaro_expected ${VELKARO_HELP_INSTALL_DIR}/user-guide.${tag}.html)
endforeach()
foreach(size IN LISTS VELKARO_ICON_SIZES)
  list(APPEND velkaro_expected ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps/${VELKARO_APP_ID}.png)
endforeach()
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-test
    "-DEXPECTED=${velkaro_expected};${CMAKE_INSTALL_MANDIR}/man1/Velkaro_Widescreen.1"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_install.cmake)
# In the package every man page is compressed and lintian finds nothing to report.
set(velkaro_deb_expected ${velkaro_expected} ${CMAKE_INSTALL_MANDIR}/man1/Velkaro_Widescreen.1.gz)
if(TARGET velkaro-patch)
  list(APPEND velkaro_deb_expected ${CMAKE_INSTALL_BINDIR}/velkaro-patch ${CMAKE_INSTALL_MANDIR}/man1/velkaro-patch.1.gz)
endif()
# No file of the package, the programs above all, may be taken for a game's exe
# by the package's own velkaro-patch.
set(velkaro_deb_unrecognised)
if(TARGET velkaro-patch)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(velkaro_deb_unrecognised -DPYTHON=${Python3_EXECUTABLE}
    -DUNRECOGNISED=${CMAKE_CURRENT_SOURCE_DIR}/check_unrecognised.py -DTOOL=$<TARGET_FILE:velkaro-patch>)
endif()
find_program(LINTIAN lintian)
add_test(NAME deb_package
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/deb-test
    -DPACKAGE=${CPACK_PACKAGE_NAME} -DVERSION=${velkaro_deb_version} -DPREFIX=/usr
    -DLINTIAN=${LINTIAN} "-DEXPECTED=${velkaro_deb_expected}" ${velkaro_deb_unrecognised}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_deb.cmake)
# Both install from the one build tree (cpack also runs its preinstall step there): one at a time.
set_tests_properties(install_layout deb_package PROPERTIES LABELS packaging TIMEOUT 300 RESOURCE_LOCK build_tree)
