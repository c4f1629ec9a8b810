# Runs a command and checks its exit code and what it printed.
#
#   cmake -DEXPECT_CODE=2 -DEXPECT_OUTPUT=<regex> -P ExpectRun.cmake -- <command> [args...]
#
# EXPECT_OUTPUT is matched against standard output and standard error together. With
# -DEXPECT_FOLDER=<path>, that folder must still be a folder afterwards.

include ("${CMAKE_CURRENT_LIST_DIR}/CommandAfterDashes.cmake")

if (NOT command)
    message (FATAL_ERROR "no command after --")
endif()

execute_process (COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message ("${out}${err}")

if (NOT "${code}" STREQUAL "${EXPECT_CODE}")
    message (FATAL_ERROR "exit code ${code}, expected ${EXPECT_CODE}")
endif()

if (NOT "${out}${err}" MATCHES "${EXPECT_OUTPUT}")
    message (FATAL_ERROR "the output does not match: ${EXPECT_OUTPUT}")
endif()

if (DEFINED EXPECT_FOLDER AND NOT IS_DIRECTORY "${EXPECT_FOLDER}")
    message (FATAL_ERROR "the folder ${EXPECT_FOLDER} is gone")
endif()
