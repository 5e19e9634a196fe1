# Lists the test suites of one GoogleTest binary and writes one CTest test per suite.
# Called after each build with BINARY, NAME (the binary's target name), OUTPUT and ENVIRONMENT.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            "${BINARY}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BINARY} could not list its tests (exit ${result})")
endif()

# Suite lines start at the first column and end in "." (a typed suite adds "  # TypeParam = ...").
string(REPLACE "\n" ";" lines "${listing}")
set(script "# Written by cmake/AmbrelTestSuites.cmake after the build of ${NAME}.\n")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        string(APPEND script
            "add_test([==[${NAME}/${suite}]==] [==[${BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${NAME}/${suite}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
