# Lists the test suites of one GoogleTest binary and writes one CTest test per suite, but one per test for
# a suite instantiated as Seeds (INSTANTIATE_TEST_SUITE_P(Seeds, ...)): each seed of a random test is a
# long run of its own, and as separate tests CTest spreads them over its parallel jobs.
# Called after each build with BINARY, NAME (the binary's target name), OUTPUT, ENVIRONMENT and COSTS (the
# file of the long suites' seconds, AmbrelTestCosts.txt).
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            "${BINARY}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BINARY} could not list its tests (exit ${result})")
endif()

file(STRINGS "${COSTS}" cost_lines REGEX "^[^#]")
foreach(line IN LISTS cost_lines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 test)
    list(GET fields 1 seconds)
    set(cost_of_${test} ${seconds})
endforeach()

# Suite lines start at the first column and end in "." (a typed suite adds "  # TypeParam = ...");
# test lines below them are indented (a value-parameterized test adds "  # GetParam() = ...").
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(tests_of_${suite})
    elseif(suite MATCHES "^Seeds/" AND line MATCHES "^  ([^ ]+)")
        list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(script "# Written by cmake/AmbrelTestSuites.cmake after the build of ${NAME}.\n")
foreach(suite IN LISTS suites)
    set(cost 0)
    if(DEFINED cost_of_${NAME}/${suite})
        set(cost ${cost_of_${NAME}/${suite}})
    endif()
    if(tests_of_${suite})
        # The suite's cost shared among its seeds.
        list(LENGTH tests_of_${suite} count)
        math(EXPR cost "${cost} / ${count}")
        foreach(test IN LISTS tests_of_${suite})
            string(APPEND script
                "add_test([==[${NAME}/${suite}.${test}]==] [==[${BINARY}]==] [==[--gtest_filter=${suite}.${test}]==])\n"
                "set_tests_properties([==[${NAME}/${suite}.${test}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==] COST ${cost})\n")
        endforeach()
    else()
        string(APPEND script
            "add_test([==[${NAME}/${suite}]==] [==[${BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${NAME}/${suite}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==] COST ${cost})\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
