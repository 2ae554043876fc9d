# SPDX-License-Identifier: GPL-3.0-or-later
# RITMOLEK_WERROR turns the warnings of -Wall -Wextra into errors for the project's own targets
# (everything linking ritmolek_common; system headers are -isystem and stay quiet). With the
# compiler versions CI installs (g++ 12 for the builds, clang 14 for the fuzz targets), that is
# plain -Werror: their warning sets are fixed. Any other compiler gets g++ 12's set named one by
# one, so warnings a newer compiler adds to -Wall -Wextra stay warnings and a clean clone still
# builds.
set(RITMOLEK_WERROR_GCC_MAJOR 12 CACHE STRING "GCC major version that RITMOLEK_WERROR gives plain -Werror")
set(RITMOLEK_WERROR_CLANG_MAJOR 14 CACHE STRING "Clang major version that RITMOLEK_WERROR gives plain -Werror")

# What -Wall -Wextra enable for C++ with g++ 12, without the group names (-Wextra, -Wunused,
# -Wformat=2 ...), whose members a newer compiler may extend. Left out: -Waligned-new (cannot be
# an error) and -Wstrict-overflow (-Werror= would raise its level).
set(RITMOLEK_WERROR_WARNINGS
    address array-bounds array-compare array-parameter bool-compare bool-operation
    cast-function-type catch-value char-subscripts class-memaccess clobbered comment dangling-else
    dangling-pointer delete-non-virtual-dtor deprecated-copy empty-body expansion-to-defined
    format format-contains-nul format-diag format-extra-args format-overflow format-truncation
    format-zero-length frame-address ignored-qualifiers implicit-fallthrough infinite-recursion
    init-self int-in-bool-context logical-not-parentheses maybe-uninitialized memset-elt-size
    memset-transposed-args misleading-indentation mismatched-dealloc mismatched-new-delete
    missing-attributes missing-field-initializers multistatement-macros narrowing noexcept-type
    nonnull nonnull-compare openmp-simd packed-not-aligned parentheses pessimizing-move
    range-loop-construct redundant-move reorder restrict return-type sequence-point sign-compare
    sized-deallocation sizeof-array-div sizeof-pointer-div sizeof-pointer-memaccess
    strict-aliasing string-compare stringop-truncation switch tautological-compare type-limits
    uninitialized unknown-pragmas unused-but-set-parameter unused-but-set-variable unused-function
    unused-label unused-local-typedefs unused-parameter unused-value unused-variable
    use-after-free vla-parameter volatile-register-var zero-length-bounds)
# g++'s -Wc++NN-compat warn of code whose meaning changes in a later standard; clang's groups of
# the same names warn of anything newer than that standard, so they go to g++ only.
set(RITMOLEK_WERROR_GCC_ONLY c++11-compat c++14-compat c++17-compat c++20-compat)

function(ritmolek_werror target)
    string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
    set(warnings ${RITMOLEK_WERROR_WARNINGS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(pinned ${RITMOLEK_WERROR_GCC_MAJOR})
        list(APPEND warnings ${RITMOLEK_WERROR_GCC_ONLY})
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(pinned ${RITMOLEK_WERROR_CLANG_MAJOR})
    endif()
    if(major EQUAL pinned)
        target_compile_options(${target} INTERFACE -Werror)
        message(STATUS "RITMOLEK_WERROR: -Werror (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})")
        return()
    endif()
    list(TRANSFORM warnings PREPEND -Werror= OUTPUT_VARIABLE flags)
    # -Werror=use-after-free alone would lower -Wall's level 2 to 1.
    list(APPEND flags -Wuse-after-free=2)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The names are g++'s; clang skips those it does not know.
        list(PREPEND flags -Wno-unknown-warning-option)
    endif()
    target_compile_options(${target} INTERFACE ${flags})
    message(STATUS "RITMOLEK_WERROR: g++ ${RITMOLEK_WERROR_GCC_MAJOR}'s warnings as errors "
        "(${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})")
endfunction()
