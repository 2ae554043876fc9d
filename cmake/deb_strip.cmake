# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged package (CPACK_PRE_BUILD_SCRIPTS): strips the ELF files as Debian's
# own packages are, without the symbol tables and without the compiler's .comment and .note
# sections, which nothing reads at run time. Shared objects keep only the symbols they export.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    set(options --remove-section=.comment --remove-section=.note)
    if(file MATCHES "\\.so$")
        list(APPEND options --strip-unneeded)
    endif()
    execute_process(COMMAND ${CPACK_RITMOLEK_STRIP} ${options} "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
