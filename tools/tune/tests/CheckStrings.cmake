# Runs tovrin-tune with --json on a recording in a tuning and checks the summary's row for each
# string, and the hops' string fields.
#
#   cmake -DTUNING=<name> "-DSTRINGS=<row>;<row>;..." -P CheckStrings.cmake -- <tovrin-tune> [args...] <file>
#
# A row is "<string>:<target>:none" for a string not played, "<string>:<target>:away" for one
# played but never within the strobe's reach of its target, or
# "<string>:<target>:<cents min>:<cents max>:<steady ON|OFF>".

include ("${CMAKE_CURRENT_LIST_DIR}/CommandAfterDashes.cmake")

execute_process (COMMAND ${command} --json RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)

if (NOT "${code}" STREQUAL "0")
    message (FATAL_ERROR "exit code ${code}: ${err}")
endif()

string (JSON tuning ERROR_VARIABLE jsonError GET "${out}" summary tuning)
if (jsonError)
    message (FATAL_ERROR "the output is not the expected JSON: ${jsonError}")
endif()
if (NOT tuning STREQUAL TUNING)
    message (FATAL_ERROR "tuning ${tuning}, expected ${TUNING}")
endif()

string (JSON count LENGTH "${out}" summary strings)
list (LENGTH STRINGS expectedCount)
if (NOT count EQUAL expectedCount)
    message (FATAL_ERROR "${count} strings, expected ${expectedCount}")
endif()

set (index 0)
foreach (row IN LISTS STRINGS)
    string (REPLACE ":" ";" fields "${row}")
    list (GET fields 0 number)
    list (GET fields 1 target)
    list (GET fields 2 first)
    string (JSON gotNumber GET "${out}" summary strings ${index} string)
    string (JSON gotTarget GET "${out}" summary strings ${index} target)
    string (JSON hops GET "${out}" summary strings ${index} hops)
    string (JSON cents GET "${out}" summary strings ${index} cents)
    string (JSON steady GET "${out}" summary strings ${index} steady)
    set (what "string ${gotNumber} (${gotTarget}): ${hops} hops, ${cents} cents, steady ${steady}")
    message ("${what}")

    if (NOT gotNumber EQUAL number OR NOT gotTarget STREQUAL target)
        message (FATAL_ERROR "row ${index} is ${what}, expected string ${number} (${target})")
    endif()

    if (first STREQUAL "none")
        if (NOT hops STREQUAL "" OR NOT cents STREQUAL "")
            message (FATAL_ERROR "${what}: expected not played")
        endif()
    elseif (first STREQUAL "away")
        if (hops STREQUAL "" OR NOT cents STREQUAL "")
            message (FATAL_ERROR "${what}: expected played, never within reach")
        endif()
    else()
        list (GET fields 3 centsMax)
        list (GET fields 4 expectSteady)
        if (cents STREQUAL "" OR cents LESS first OR cents GREATER centsMax)
            message (FATAL_ERROR "${what}: expected ${first} to ${centsMax} cents")
        endif()
        if ((expectSteady AND NOT steady) OR (NOT expectSteady AND steady))
            message (FATAL_ERROR "${what}: expected steady ${expectSteady}")
        endif()
    endif()
    math (EXPR index "${index} + 1")
endforeach()

# Every hop names its string and its target, or null for none (every third hop is looked at:
# CMake's JSON reader is slow).
string (JSON hopCount LENGTH "${out}" hops)
set (named 0)
math (EXPR last "${hopCount} - 1")
foreach (h RANGE 0 ${last} 3)
    string (JSON hopString TYPE "${out}" hops ${h} string)
    string (JSON hopTarget TYPE "${out}" hops ${h} target)
    string (JSON hopTargetHz TYPE "${out}" hops ${h} target_hz)
    if (hopString STREQUAL "NUMBER" AND hopTarget STREQUAL "STRING" AND hopTargetHz STREQUAL "NUMBER")
        math (EXPR named "${named} + 1")
    elseif (NOT (hopString STREQUAL "NULL" AND hopTarget STREQUAL "NULL" AND hopTargetHz STREQUAL "NULL"))
        message (FATAL_ERROR "hop ${h}: string ${hopString}, target ${hopTarget}, target_hz ${hopTargetHz}")
    endif()
endforeach()
if (named EQUAL 0)
    message (FATAL_ERROR "no hop named a string")
endif()
