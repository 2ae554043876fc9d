# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on: the
# stack protector, format checks, fortified libc calls, read-only relocations and immediate
# binding (the compiler makes position-independent executables by default there). The build
# type keeps its own optimisation and debug flags, and the source path stays in the debug
# information. Fortified calls need optimisation (without it they are the plain calls, and some
# glibc versions warn, an error with RITMOLEK_WERROR), so they go to the optimised build types
# only, and never with the sanitizers, whose own checks of the same calls they would bypass.
function(ritmolek_hardening target)
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT DPKG_BUILDFLAGS)
        message(STATUS "RITMOLEK_HARDENING: no dpkg-buildflags, built without Debian's flags")
        return()
    endif()
    set(sanitized OFF)
    if(RITMOLEK_SANITIZE OR RITMOLEK_FUZZ)
        set(sanitized ON)
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        foreach(flag IN LISTS flags)
            if(flag MATCHES "^-(O|g|ffile-prefix-map=|fdebug-prefix-map=)")
                continue()
            elseif(flag MATCHES "^-[DU]_FORTIFY_SOURCE")
                if(NOT sanitized)
                    target_compile_options(${target} INTERFACE
                        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>)
                endif()
            elseif(kind STREQUAL "LDFLAGS")
                target_link_options(${target} INTERFACE ${flag})
            else()
                target_compile_options(${target} INTERFACE ${flag})
            endif()
        endforeach()
    endforeach()
endfunction()
