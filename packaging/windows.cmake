# Windows packages: a ZIP and an NSIS installer per architecture. The programs sit
# at the top of the package beside the user guide, the readme and the licence, with
# no folder above them: unzipped in the game's folder, they land beside its exe.
# Players put them into the game's own folder, beside files of the game's: every
# name the packages put down starts with the product's name, so that none of them
# is ever one of the game's (a game's README.txt, LICENSE.txt, Uninstall.exe).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(velkaro_windows_arch win64)
  set(velkaro_windows_name "64-bit Windows")
  set(velkaro_windows_requirement "64-bit Windows")
else()
  set(velkaro_windows_arch win32)
  set(velkaro_windows_name "32-bit Windows")
  set(velkaro_windows_requirement "Windows, 32-bit or 64-bit")
endif()

# Windows text files: CRLF line ends, a .txt name that opens in Notepad.
set(velkaro_readme Velkaro_Widescreen-README.txt)
set(velkaro_licence Velkaro_Widescreen-LICENSE.txt)
configure_file(README.txt.in ${velkaro_readme} @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${velkaro_licence} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${velkaro_readme} ${CMAKE_CURRENT_BINARY_DIR}/${velkaro_licence} DESTINATION .)

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR "ZIP;NSIS")
# include(CPack) reuses CPACK_PACKAGE_FILE_NAME for the source package: keep the name.
set(velkaro_package_file ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${velkaro_windows_arch})
set(CPACK_PACKAGE_FILE_NAME ${velkaro_package_file})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Velkaro Widescreen")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Velkaro Widescreen")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/${velkaro_licence})
# What the programs need and nothing else: one install of the default components,
# as the ZIP has, so that the engine's library (component `development`, outside
# the default install) is neither shipped nor offered on a components page.
set(CPACK_MONOLITHIC_INSTALL ON)
# Per generator: the ZIP without a top folder.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cpack_options.cmake)
# Signed releases: the staged programs, before either package takes them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/sign_staged.cmake)

# The installer: into Program Files (the 64-bit one for the 64-bit package), a
# Start-menu folder of the user's choice with shortcuts to the dialog and to the
# uninstaller, and an uninstaller listed among the installed apps. Debian's NSIS
# has 64-bit stubs, so the 64-bit installer is a 64-bit program that sees the
# 64-bit Program Files and registry without redirection. The script is our own
# (NSIS.template.in, found on the module path); CPack fills in the files.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_NSIS_PACKAGE_NAME "Velkaro Widescreen")
set(CPACK_NSIS_DISPLAY_NAME "Velkaro Widescreen")
set(CPACK_NSIS_CONTACT "${CPACK_PACKAGE_CONTACT}")
set(CPACK_NSIS_UNINSTALL_NAME Velkaro_Widescreen-Uninstall)
# The installer's and the uninstaller's version record: the version as Windows
# shows it, four numbers, from project() like the programs' own records.
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
set(CPACK_NSIS_VELKARO_FILE_VERSION
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
set(CPACK_NSIS_VELKARO_COPYRIGHT "Copyright (C) 2016 ${CPACK_PACKAGE_VENDOR}")
if(velkaro_windows_arch STREQUAL win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(velkaro_nsis_target amd64-unicode)
else()
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
  set(velkaro_nsis_target x86-unicode)
endif()
# The installer in the user's UI language: NSIS' own language files for its
# pages, our sentences from po/installer/ (installer_languages.cmake).
include(${CMAKE_CURRENT_SOURCE_DIR}/installer_languages.cmake)
set(CPACK_NSIS_VELKARO_LANGUAGES ${CMAKE_CURRENT_BINARY_DIR}/installer_languages.nsh)
velkaro_installer_languages(OUTPUT ${CPACK_NSIS_VELKARO_LANGUAGES} TEXTS ${CMAKE_CURRENT_SOURCE_DIR}/installer_texts.h
  PO_DIR ${PROJECT_SOURCE_DIR}/po/installer PRODUCT "${CPACK_NSIS_PACKAGE_NAME}")
set(velkaro_sign_file ${CMAKE_CURRENT_SOURCE_DIR}/sign-windows-file)
configure_file(makensis.in makensis @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_NSIS_EXECUTABLE ${CMAKE_CURRENT_BINARY_DIR}/makensis)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
if(TARGET Velkaro_Widescreen)
  set(CPACK_NSIS_INSTALLED_ICON_NAME Velkaro_Widescreen.exe)
endif()
include(CPack)

if(NOT VELKARO_BUILD_TESTS)
  return()
endif()

# What every Windows package holds, and the check that each shipped program needs
# no DLL beyond those every Windows has.
set(velkaro_shipped)
foreach(target velkaro-patch Velkaro_Widescreen)
  if(TARGET ${target})
    list(APPEND velkaro_shipped ${target})
  endif()
endforeach()
set(velkaro_expected ${velkaro_readme} ${velkaro_licence})
foreach(target IN LISTS velkaro_shipped)
  list(APPEND velkaro_expected ${target}.exe)
  add_test(NAME imports_${target}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)
  set_tests_properties(imports_${target} PROPERTIES LABELS host)
endforeach()
if(TARGET Velkaro_Widescreen)
  list(APPEND velkaro_expected Velkaro_Widescreen-user-guide.html)
  foreach(tag IN LISTS VELKARO_GUIDE_LANGUAGES)
    list(APPEND velkaro_expected Velkaro_Widescreen-user-guide.${tag}.html)
  endforeach()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The version record every shipped program carries: one product, one company, the
# version from project().
set(velkaro_version_check ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_version_info.py
  --product ${CPACK_NSIS_PACKAGE_NAME} --company ${CPACK_PACKAGE_VENDOR} --version ${CPACK_NSIS_VELKARO_FILE_VERSION})
set(velkaro_shipped_files)
foreach(target IN LISTS velkaro_shipped)
  list(APPEND velkaro_shipped_files $<TARGET_FILE:${target}>)
endforeach()
add_test(NAME version_info COMMAND ${velkaro_version_check} ${velkaro_shipped_files})
set_tests_properties(version_info PROPERTIES LABELS "host;packaging")

add_test(NAME zip_package
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/zip-test
    -DPACKAGE=${velkaro_package_file} "-DEXPECTED=${velkaro_expected}" "-DTEXTS=${velkaro_readme};${velkaro_licence}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_zip.cmake)
set_tests_properties(zip_package PROPERTIES
  LABELS "host;packaging" TIMEOUT 300 RESOURCE_LOCK build_tree FIXTURES_SETUP zip_package)
if(TARGET velkaro-patch)
  # Unzipped in the game's folder, the README's command works there as written.
  add_test(NAME zip_in_game_folder
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-zip-in-game-folder ${CMAKE_BINARY_DIR}
      ${CMAKE_CURRENT_BINARY_DIR}/zip-test/${velkaro_package_file}.zip ${CMAKE_CURRENT_BINARY_DIR}/zip-game-test)
  set_tests_properties(zip_in_game_folder PROPERTIES LABELS packaging TIMEOUT 300 FIXTURES_REQUIRED zip_package)
endif()

add_test(NAME nsis_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-installer package ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/nsis-test
    ${velkaro_package_file} ${velkaro_windows_arch} ${CMAKE_OBJDUMP} ${velkaro_version_check})
# The installer cases are the longest tests of the suite, minutes of one case
# after another: a high COST starts them, and the package they need, first, so
# that the shorter tests run beside them rather than they alone at the end.
set_tests_properties(nsis_package PROPERTIES
  LABELS "host;packaging" TIMEOUT 300 RESOURCE_LOCK build_tree FIXTURES_SETUP nsis_installer COST 1000)
if(TARGET Velkaro_Widescreen)
  # Drives the interactive installer by window messages.
  add_executable(installer_driver installer_driver.cpp)
  target_link_libraries(installer_driver PRIVATE velkaro_warnings shell32 user32)
  # Each case in a Wine prefix of its own, so that no other test sees its registry keys.
  set(velkaro_case_args ${CPACK_NSIS_UNINSTALL_NAME}.exe $<TARGET_FILE:installer_driver>)
  add_test(NAME nsis_installer
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-installer install ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/nsis-test
      ${velkaro_package_file} ${velkaro_windows_arch} ${CMAKE_CURRENT_BINARY_DIR}/nsis-cases one-width
      ${velkaro_case_args} none ${velkaro_version_check} -- ${velkaro_expected})
  set_tests_properties(nsis_installer PROPERTIES LABELS packaging TIMEOUT 900 FIXTURES_REQUIRED nsis_installer COST 1000)
  if(velkaro_windows_arch STREQUAL win64)
    # The 32- and 64-bit installers over each other's install: the 32-bit one
    # made from the build of that preset beside this one.
    set(VELKARO_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-win32 CACHE PATH
      "The 32-bit Windows build whose installer the installer checks mix with this one's")
    add_test(NAME nsis_installer_mixed
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-installer install ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/nsis-test
        ${velkaro_package_file} ${velkaro_windows_arch} ${CMAKE_CURRENT_BINARY_DIR}/nsis-cases-mixed mixed-widths
        ${velkaro_case_args} ${VELKARO_WIN32_BUILD_DIR} ${velkaro_version_check} -- ${velkaro_expected})
    set_tests_properties(nsis_installer_mixed PROPERTIES
      LABELS packaging TIMEOUT 900 FIXTURES_REQUIRED nsis_installer SKIP_RETURN_CODE 77 COST 900)
  endif()
endif()
