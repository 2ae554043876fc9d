# Builds one case of window_writes.cpp: the READ case must build; a WRITE case must fail, and
# for the reason it is there (a write through a const view, or a member out of reach).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "build")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the reading case does not build:\n${out}")
    endif()
else()
    if(rc EQUAL 0)
        message(FATAL_ERROR "${TARGET} built: a window can write the session's state")
    endif()
    if(NOT out MATCHES "read-only|discards qualifiers|is private within this context")
        message(FATAL_ERROR "${TARGET} failed for another reason:\n${out}")
    endif()
endif()
