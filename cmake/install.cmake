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
add_custom_target(ritmolek_desktop_files ALL DEPENDS ${RITMOLEK_PNG_ICONS} ${RITMOLEK_MAN_GZ}
    ${RITMOLEK_MAN_RU_GZ})

install(TARGETS ritmolek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The metafile converter module, where the program looks for it (src/ui/metafiles).
install(TARGETS ritmolek_metafiles LIBRARY DESTINATION ${RITMOLEK_MODULE_INSTALL_DIR})
# The program looks for its data in <prefix>/share/ritmolek next to <prefix>/bin.
install(FILES ${RITMOLEK_ASSETS}/klic5.wav ${RITMOLEK_ASSETS}/sample.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/ritmolek)
install(FILES ${RITMOLEK_ASSETS}/ritmolek.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RITMOLEK_ASSETS}/icons/ritmolek.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${RITMOLEK_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/ritmolek.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${RITMOLEK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RITMOLEK_MAN_RU_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: library dependencies come from dpkg-shlibdeps; the Qt plugins the program
# loads at run time (the X11 and Wayland platforms) are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ritmolek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ritmolek developers")
set(CPACK_PACKAGE_CONTACT "Ritmolek developers <${RITMOLEK_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reading trainer that paces the reader with a metronome")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "reading trainer that paces the reader with a metronome\n"
    " Ritmolek shows a plain text file screen by screen or as a scrolling strip\n"
    " while a metronome moves a round target from the start to the end of each\n"
    " line, with a click on every beat, so the reader reads line by line at a\n"
    " steady rate. The interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # ritmolek_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The metafile renderer draws the text of .wmf pictures with the URW base fonts; the reading
# history is kept through Qt's SQLite driver, a plugin loaded at run time. Qt's own Russian
# catalogues make the standard dialogs speak Russian. libpulse and libzip are loaded at run time
# too (the click player, the archives): their packages are the ones holding the files built with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-urw-base35, libqt6sql6-sqlite")
foreach(library pulse zip)
    find_library(RITMOLEK_RUNTIME_${library} ${library} REQUIRED)
    file(REAL_PATH ${RITMOLEK_RUNTIME_${library}} real)
    get_filename_component(real ${real} NAME)
    execute_process(COMMAND dpkg-query -S "*/${real}" OUTPUT_VARIABLE owner ERROR_QUIET)
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    if(owner)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${owner}")
    endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
