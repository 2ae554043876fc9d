# SPDX-License-Identifier: GPL-3.0-or-later
# Installation into the standard places, and a Debian package built by CPack.
include(GNUInstallDirs)

set(RITMOLEK_ASSETS ${CMAKE_SOURCE_DIR}/assets)

# PNG icons are rendered from the SVG at build time, so the two never drift apart.
add_executable(ritmolek_render_png ${RITMOLEK_ASSETS}/icons/render_png.cpp)
target_link_libraries(ritmolek_render_png PRIVATE Qt6::Gui Qt6::Svg)
set(RITMOLEK_ICON_SIZES 48 128 256)
set(RITMOLEK_PNG_ICONS)
foreach(size ${RITMOLEK_ICON_SIZES})
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/ritmolek.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND ritmolek_render_png ${RITMOLEK_ASSETS}/icons/ritmolek.svg ${png} ${size}
        DEPENDS ritmolek_render_png ${RITMOLEK_ASSETS}/icons/ritmolek.svg
        COMMENT "Rendering the ${size} px icon")
    list(APPEND RITMOLEK_PNG_ICONS ${png})
endforeach()

# Debian keeps man pages gzip-compressed, without a time stamp (-n) so builds are reproducible.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(RITMOLEK_MAN_GZ ${CMAKE_BINARY_DIR}/man/ritmolek.1.gz)
set(RITMOLEK_MAN_RU_GZ ${CMAKE_BINARY_DIR}/man/ru/ritmolek.1.gz)
add_custom_command(OUTPUT ${RITMOLEK_MAN_GZ} ${RITMOLEK_MAN_RU_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/ru
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${RITMOLEK_ASSETS}/ritmolek.1 > ${RITMOLEK_MAN_GZ}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${RITMOLEK_ASSETS}/ritmolek.ru.1 > ${RITMOLEK_MAN_RU_GZ}
    DEPENDS ${RITMOLEK_ASSETS}/ritmolek.1 ${RITMOLEK_ASSETS}/ritmolek.ru.1
    COMMENT "Compressing the man pages")
# Debian's changelog of a native package is changelog.gz in the package's doc folder.
set(RITMOLEK_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${RITMOLEK_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${RITMOLEK_ASSETS}/debian/changelog > ${RITMOLEK_CHANGELOG_GZ}
    DEPENDS ${RITMOLEK_ASSETS}/debian/changelog
    COMMENT "Compressing the changelog")
add_custom_target(ritmolek_desktop_files ALL DEPENDS ${RITMOLEK_PNG_ICONS} ${RITMOLEK_MAN_GZ}
    ${RITMOLEK_MAN_RU_GZ} ${RITMOLEK_CHANGELOG_GZ})

install(TARGETS ritmolek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The metafile converter module, where the program looks for it (src/ui/metafiles).
install(TARGETS ritmolek_metafiles LIBRARY DESTINATION ${RITMOLEK_MODULE_INSTALL_DIR})
# The program looks for its data in <prefix>/share/ritmolek next to <prefix>/bin.
install(FILES ${RITMOLEK_ASSETS}/klic5.wav ${RITMOLEK_ASSETS}/sample.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/ritmolek)
install(FILES ${RITMOLEK_ASSETS}/${RITMOLEK_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RITMOLEK_ASSETS}/${RITMOLEK_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${RITMOLEK_ASSETS}/icons/ritmolek.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${RITMOLEK_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/ritmolek.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${RITMOLEK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RITMOLEK_MAN_RU_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${RITMOLEK_ASSETS}/debian/copyright
    ${RITMOLEK_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${RITMOLEK_ASSETS}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ritmolek)

# The Debian package: library dependencies come from dpkg-shlibdeps; the Qt plugins the program
# loads at run time (the X11 and Wayland platforms) are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ritmolek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ritmolek developers")
set(CPACK_PACKAGE_CONTACT "Ritmolek developers <${RITMOLEK_FEEDBACK_ADDRESS}>")
# CPack puts the summary on the first line; the rest is one string, whose lines CPack indents.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reading trainer that paces the reader with a metronome")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Ritmolek shows a text file or an FB2 or EPUB book a screen at a time or as a
scrolling strip, while a metronome moves a round target from the start to the
end of each line, with a click on every beat, so the reader reads line by line
at a steady rate. The interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips its packages' files (deb_strip.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_strip.cmake)
set(CPACK_RITMOLEK_STRIP ${CMAKE_STRIP})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # ritmolek_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The reading history is kept through Qt's SQLite driver, a plugin loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
# libpulse and libzip are loaded at run time too (the click player, the archives), so
# dpkg-shlibdeps does not see them: each gets the dependency its package's shlibs file gives
# for the library's SONAME, as dpkg-shlibdeps would for a linked one.
foreach(library pulse zip)
    find_library(RITMOLEK_RUNTIME_${library} ${library} REQUIRED)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${RITMOLEK_RUNTIME_${library}}
        OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "SONAME +([^ \n]+)\\.so\\.([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${RITMOLEK_RUNTIME_${library}}")
    endif()
    set(shlib "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    file(REAL_PATH ${RITMOLEK_RUNTIME_${library}} real)
    get_filename_component(real ${real} NAME)
    execute_process(COMMAND dpkg-query -S "*/${real}" OUTPUT_VARIABLE owner ERROR_QUIET)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    if(NOT owner)
        continue() # not a Debian system: the package is not for it
    endif()
    execute_process(COMMAND dpkg-query --control-show ${owner} shlibs OUTPUT_VARIABLE shlibs
        ERROR_QUIET)
    if(NOT shlibs MATCHES "(^|\n)${shlib} ([^\n]+)")
        message(FATAL_ERROR "${owner}'s shlibs file names no dependency for ${shlib}")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_2}")
endforeach()
# libwmf draws .wmf pictures with the URW base fonts (15 MB) and refuses to start without them:
# there, a .wmf target is reported as unreadable, as a broken picture is, and everything else
# works. Qt's own Russian catalogues make the standard dialogs speak Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-urw-base35, qt6-wayland, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
