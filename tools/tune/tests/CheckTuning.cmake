# Runs tovrin-tune with --json --summary-only on a file and checks the summary against the tone
# that file holds.
#
#   cmake -DNOTE=<name, or none> [-DCENTS_MIN=x -DCENTS_MAX=y] [-DSTEADY=ON|OFF]
#         [-DSECONDS_MIN=a -DSECONDS_MAX=b] [-DNOTICE=<regex>] -P CheckTuning.cmake -- <tovrin-tune> [args...] <file>
#
# NOTICE is matched against what it says on standard error beside the JSON.

include ("${CMAKE_CURRENT_LIST_DIR}/CommandAfterDashes.cmake")

execute_process (COMMAND ${command} --json --summary-only RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message ("${out}${err}")

if (NOT "${code}" STREQUAL "0")
    message (FATAL_ERROR "exit code ${code}")
endif()

string (JSON note ERROR_VARIABLE jsonError GET "${out}" summary note)
if (jsonError)
    message (FATAL_ERROR "the output is not the expected JSON: ${jsonError}")
endif()

string (JSON cents GET "${out}" summary cents)
string (JSON firstSteady GET "${out}" summary first_steady_s)
string (JSON seconds GET "${out}" summary seconds_analysed)

# JSON null reads as an empty string.
if (NOTE STREQUAL "none")
    if (NOT note STREQUAL "")
        message (FATAL_ERROR "found note ${note} where there is none")
    endif()
elseif (NOT note STREQUAL NOTE)
    message (FATAL_ERROR "note ${note}, expected ${NOTE}")
endif()

if (DEFINED CENTS_MIN)
    if (cents STREQUAL "" OR cents LESS CENTS_MIN OR cents GREATER CENTS_MAX)
        message (FATAL_ERROR "cents ${cents}, expected ${CENTS_MIN} to ${CENTS_MAX}")
    endif()
endif()

if (DEFINED STEADY)
    if (STEADY AND firstSteady STREQUAL "")
        message (FATAL_ERROR "never steady, expected steady")
    elseif (NOT STEADY AND NOT firstSteady STREQUAL "")
        message (FATAL_ERROR "steady after ${firstSteady} s, expected never")
    endif()
endif()

if (DEFINED SECONDS_MIN)
    if (seconds LESS SECONDS_MIN OR seconds GREATER SECONDS_MAX)
        message (FATAL_ERROR "analysed ${seconds} s, expected ${SECONDS_MIN} to ${SECONDS_MAX} s")
    endif()
endif()

if (DEFINED NOTICE AND NOT "${err}" MATCHES "${NOTICE}")
    message (FATAL_ERROR "it did not say: ${NOTICE}")
endif()
