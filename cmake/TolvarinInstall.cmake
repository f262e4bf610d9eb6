# Install layout and the Debian package. `cmake --install` puts the program and every tool of
# tools/ in bin/, the help page in share/tolvarin/, and the menu entry, icon, AppStream data and
# manual pages where the desktop and man look; `cpack -G DEB` packs the same tree for /usr.
# Included after every src/ and tools/ folder, so that the targets named here exist.

set(TOLVARIN_APP_ID org.tolvarin.tolvarin)
set(TOLVARIN_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(TOLVARIN_MAN_DIR ${CMAKE_SOURCE_DIR}/resources/man)

# A manual page resources/man/NAME.1 is installed compressed, as Debian keeps them (gzip -9n:
# no name or time stamp inside, so the same page packs to the same bytes), and its Chinese
# version resources/man/zh_CN/NAME.1 under man/zh_CN (`man -L zh_CN NAME`). groff 1.22 breaks
# lines only at blanks, which Chinese text has none of: the installed copy gets a break point
# (\:) after each Chinese character of its text lines.
function(tolvarin_install_man_page name)
  set(page ${TOLVARIN_MAN_DIR}/${name}.1)
  set(copy ${CMAKE_BINARY_DIR}/man/${name}.1)
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}.1"
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The install check names a page without its Chinese version.
  set(zh_page ${TOLVARIN_MAN_DIR}/zh_CN/${name}.1)
  if(NOT EXISTS ${zh_page})
    return()
  endif()
  set(zh_copy ${CMAKE_BINARY_DIR}/man/zh_CN/${name}.1)
  add_custom_command(OUTPUT ${zh_copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/zh_CN
    COMMAND perl -CSD -pe "next if /^[.']/; s/([\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}])/\$1\\\\:/g"
            ${zh_page} > ${zh_copy}
    COMMAND gzip -9nf ${zh_copy}
    DEPENDS ${zh_page}
    COMMENT "Compressing the Chinese manual page ${name}.1"
    VERBATIM)
  add_custom_target(man_zh_CN_${name} ALL DEPENDS ${zh_copy}.gz)
  install(FILES ${zh_copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
endfunction()

install(TARGETS tolvarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tolvarin_install_man_page(tolvarin)

# Every program built in tools/ is installed with its manual page resources/man/<name>.1, so a
# new tool needs no line here. The package check fails for a tool without its page.
get_property(tool_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tools PROPERTY BUILDSYSTEM_TARGETS)
set(TOLVARIN_TOOLS "")
foreach(tool IN LISTS tool_targets)
  get_target_property(kind ${tool} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    list(APPEND TOLVARIN_TOOLS ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${TOLVARIN_MAN_DIR}/${tool}.1)
      tolvarin_install_man_page(${tool})
    endif()
  endif()
endforeach()

# The server's nightly copy: a systemd service and timer the administrator enables (README).
install(FILES ${CMAKE_SOURCE_DIR}/resources/backup/tolvarin-backup.service
              ${CMAKE_SOURCE_DIR}/resources/backup/tolvarin-backup.timer
        DESTINATION ${TOLVARIN_INSTALL_DATADIR}/systemd)

# The help page with its pictures; the program finds it from bin/ by TOLVARIN_DATA_FROM_BIN.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help DESTINATION ${TOLVARIN_INSTALL_DATADIR})

install(FILES ${TOLVARIN_DESKTOP_DIR}/${TOLVARIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TOLVARIN_DESKTOP_DIR}/${TOLVARIN_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TOLVARIN_DESKTOP_DIR}/${TOLVARIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/README.zh-CN.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvarin)

# The Debian package. Its dependencies are read from the installed programs' shared libraries
# (dpkg-shlibdeps), plus what they load without linking it: the Qt SQLite and PostgreSQL
# drivers (plugins, which dpkg-shlibdeps cannot see), the X11 platform plugin, and the CJK font
# every window's text is drawn in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvarin)
set(CPACK_PACKAGE_VENDOR Tolvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "city's basic information kept on its map")
set(CPACK_PACKAGE_DESCRIPTION
"Tolvarin shows a city's map with a toolbox of ten kinds of building (hotels,
factories, districts, schools, hospitals, banks, post offices, housing
estates, mines, malls). Buildings are placed on the map by dragging, edited
in record forms and found by name; everything is kept in an SQLite database
that several desks may share. The user interface is in Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvarin developers <developers@tolvarin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What shlibdeps cannot see: Qt's plugins, the font, Qt's Chinese translation of its own
# buttons and menus (read from a file at start-up), libpq, which the program loads itself
# when a server is first used, and the packages of the other libraries it loads at their
# first use (GDAL, libmdb, libxlsxwriter: tolvarin_ondemand_library).
get_property(tolvarin_ondemand_packages GLOBAL PROPERTY TOLVARIN_ONDEMAND_PACKAGES)
list(REMOVE_DUPLICATES tolvarin_ondemand_packages)
list(JOIN tolvarin_ondemand_packages ", " tolvarin_ondemand_depends)
if(tolvarin_ondemand_depends)
  string(PREPEND tolvarin_ondemand_depends ", ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, libpq5, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei${tolvarin_ondemand_depends}")
# The home page opens through xdg-open; without it the program still works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
