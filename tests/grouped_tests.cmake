# Registers a test program's cases with CTest when CTest reads the tree: one entry per test suite,
# whose process runs the suite's cases in turn (a process of the sanitized build costs about a
# second to start and to check for leaks, which a test case of its own paid each time), and one
# entry per case for the suites that `split` names (the long whole-game runs, so that they spread
# over the machine's cores). Disabled cases are left out; the list is kept until the program is
# built again (or the settings change).
#
# Set before including: exe, launcher, workdir, split (a regular expression on suite names),
# together (one on suite names that run only in one process with each other, registered apart),
# long_cases (one on split cases' full names and on suite names: the longest entries, which start
# first, so that none of them ends a run alone), kind (the program's label: `unit` or `whole`),
# whole_unit (one on full names: whole-game cases labelled `unit` instead, which the sanitized
# tree runs), programs_three, programs_two and programs_one (ones on full names: the runs of that
# many programs at once, which claim as many cores), suite_timeout, case_timeout, ctest_file.

# The label of one entry: the program's kind (`unit` or `whole`), but `unit` for the whole-game
# cases the sanitized tree runs, which the optimised tree need not run again.
function(marovant_labels out name)
    set(labels "${kind}")
    if(kind STREQUAL "whole" AND NOT whole_unit STREQUAL "" AND name MATCHES "${whole_unit}")
        set(labels "unit")
    endif()
    set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# The cores one entry claims: one for each program it runs at once; nothing for the others.
function(marovant_processors out name)
    set(claim "")
    if(NOT programs_three STREQUAL "" AND name MATCHES "${programs_three}")
        set(claim " PROCESSORS 3")
    elseif(NOT programs_two STREQUAL "" AND name MATCHES "${programs_two}")
        set(claim " PROCESSORS 2")
    elseif(NOT programs_one STREQUAL "" AND name MATCHES "${programs_one}")
        set(claim " PROCESSORS 1")
    endif()
    set(${out} "${claim}" PARENT_SCOPE)
endfunction()

function(marovant_write_grouped_tests)
    execute_process(COMMAND "${launcher}" "${exe}" --gtest_list_tests
                    WORKING_DIRECTORY "${workdir}"
                    OUTPUT_VARIABLE listing
                    RESULT_VARIABLE status
                    TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${exe} --gtest_list_tests failed (${status}):\n${listing}")
    endif()
    # CMake lists split on semicolons: none is expected in a listing, but one must not break it.
    string(REPLACE ";" "," listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(out "")
    set(suite "")
    set(cases "")
    # One more empty line ends the last suite.
    foreach(line IN LISTS lines ITEMS "")
        if(line MATCHES "^  ([^ ]+)")
            list(APPEND cases "${CMAKE_MATCH_1}")
            continue()
        endif()
        if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_")
            set(live "")
            foreach(c IN LISTS cases)
                if(NOT c MATCHES "^DISABLED_")
                    list(APPEND live "${c}")
                endif()
            endforeach()
            if(live)
                string(REGEX REPLACE "^[^/]*/" "" plain "${suite}")
                if(NOT together STREQUAL "" AND plain MATCHES "${together}")
                    # Run with the others of its kind in one process; nothing of its own.
                elseif(plain MATCHES "${split}")
                    foreach(c IN LISTS live)
                        # The longest cases start first and have the suites' time.
                        set(limits "TIMEOUT ${case_timeout}")
                        if("${suite}.${c}" MATCHES "${long_cases}")
                            set(limits "TIMEOUT ${suite_timeout} COST 60000")
                        endif()
                        marovant_labels(labels "${suite}.${c}")
                        marovant_processors(claim "${suite}.${c}")
                        string(APPEND out
                               "add_test([==[${suite}.${c}]==] \"${launcher}\" \"${exe}\" [==[--gtest_filter=${suite}.${c}]==])\n"
                               "set_tests_properties([==[${suite}.${c}]==] PROPERTIES WORKING_DIRECTORY \"${workdir}\" "
                               "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${limits}${claim} LABELS \"${labels}\")\n")
                    endforeach()
                else()
                    # A suite's skipped case does not mark the suite skipped: the program's status
                    # alone says whether every case passed.
                    marovant_labels(labels "${suite}")
                    marovant_processors(claim "${suite}")
                    set(cost "")
                    if("${suite}" MATCHES "${long_cases}")
                        set(cost " COST 60000")
                    endif()
                    string(APPEND out
                           "add_test([==[${suite}]==] \"${launcher}\" \"${exe}\" [==[--gtest_filter=${suite}.*]==])\n"
                           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${workdir}\" "
                           "TIMEOUT ${suite_timeout}${cost}${claim} LABELS \"${labels}\")\n")
                endif()
            endif()
        endif()
        set(suite "")
        set(cases "")
        if(line MATCHES "^([^ ]+)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    file(WRITE "${ctest_file}" "${out}")
endfunction()

# Written again after the program is built again, or after this file or the settings that include
# it change.
if(NOT EXISTS "${ctest_file}" OR NOT "${ctest_file}" IS_NEWER_THAN "${exe}"
   OR NOT "${ctest_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${ctest_file}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
    marovant_write_grouped_tests()
endif()
include("${ctest_file}")
