# Helpers that give every library, test binary and benchmark the same flags.
#
# Sources are collected per folder with CONFIGURE_DEPENDS, so adding a file to a folder needs no edit of
# the CMake files; what a library links is stated explicitly where it is declared.

# Unity builds: the files of each library and test binary compiled in batches, one translation unit a
# batch. Most of a file's compile time goes to what every file repeats (the inline code of Qt, the
# standard library and GoogleTest, instrumented by the sanitizers, with its debug information): a batch
# of 8 files took a third of the processor time of the 8 compiled one by one. Files of a batch share one
# anonymous namespace, so helpers of the same name in two files of a target must be one shared helper or
# get names that say how they differ (tools/unity-clashes, run as a test, finds them). `make test` and so
# CI turn it on; it is off by default because an edited file recompiles with its whole batch, which suits
# a cold build more than an edit-and-rebuild loop.
option(AMBREL_UNITY_BUILD "Compile the files of each library and test binary in batches" OFF)
set(AMBREL_UNITY_BATCH_SIZE 8 CACHE STRING "Files per translation unit of a unity build")
# tools/build-tests names here the targets whose batches do not compile, to build them file by file.
set(AMBREL_UNITY_BUILD_EXCEPT "" CACHE STRING "Targets compiled file by file in a unity build")

# The linker: mold links the large sanitizer-instrumented binaries in a fraction of GNU ld's time, which
# is most of a rebuild after an edit (tools/debian-packages.txt lists it; without it, the default).
find_program(AMBREL_MOLD mold)

# ambrel_apply_flags(<target> [TEST]): TEST for the code of test binaries, see below.
function(ambrel_apply_flags target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(AMBREL_LINE_TABLES_ONLY)
        target_compile_options(${target} PRIVATE -g1)
    endif()
    if(AMBREL_SANITIZE)
        # Optimised for debugging rather than not at all: the tests run faster, and code that compiles
        # only without optimisation (some Qt headers differ under __OPTIMIZE__) fails here, not first
        # in the release build. Test code is checked for memory errors only: undefined behaviour is
        # looked for in the code under test, whose libraries keep the check, while in the test files
        # (GoogleTest's macros and templates, instrumented again in every file) it cost a quarter of
        # their compile time.
        # Test code is not optimised at all: its batches compiled in 28 % less processor time than at -Og,
        # and the tests spend their time in the code under test.
        # The code under test leaves out three of the undefined-behaviour checks, which guard nearly
        # every member access and pointer step: null (a null pointer dereferenced still stops the run,
        # the address sanitizer reporting the fault with its stack), alignment (x86-64 reads misaligned
        # data as intended) and pointer-overflow (arithmetic wrapping around the address space). Without
        # them the libraries' largest batches compiled in 23-30 % less processor time.
        if(ARG_TEST)
            set(checks -fsanitize=address)
            set(level -O0)
        else()
            set(checks -fsanitize=address,undefined -fno-sanitize=null,alignment,pointer-overflow)
            set(level -Og)
        endif()
        target_compile_options(${target} PRIVATE ${level} ${checks} -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        # In test code each memory access is checked through a call into the AddressSanitizer runtime
        # rather than by a check written out in place: the same errors are found, and a batch compiles
        # in a fifth less processor time (most of it goes to optimising and emitting instrumented code).
        # The code under test keeps the checks in place: it is where the tests spend their time, and
        # through calls it ran a third slower.
        if(ARG_TEST AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
        endif()
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(AMBREL_BUILD_FUZZERS)
        # The fuzz targets steer by the coverage of the code they reach, which lives in these libraries.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(AMBREL_MOLD)
        target_link_options(${target} PRIVATE -fuse-ld=mold)
    endif()
    if(AMBREL_UNITY_BUILD AND NOT target IN_LIST AMBREL_UNITY_BUILD_EXCEPT)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AMBREL_UNITY_BATCH_SIZE})
        # A class of one file whose member has a type of that file's anonymous namespace is fine on its
        # own; GCC warns only because, in a batch, the file is no longer the main file.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# ambrel_add_library(<name> FOLDERS <folder>... [EXCLUDE <folder>...] [LINK <link spec>...]
#                     [PRECOMPILED <set> [OWN]])
# Collects the .cpp, .h and .ui files below each folder (relative to the project root), leaving out the
# excluded sub-folders, which are libraries of their own. A library whose folder holds no code yet still
# exists, so that what links it need not change when its first file arrives. PRECOMPILED names the set
# of precompiled headers it reuses (cmake/AmbrelPrecompiledHeaders.cmake).
function(ambrel_add_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;LINK;PRECOMPILED" ${ARGN})
    set(files)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h"
             "${PROJECT_SOURCE_DIR}/${folder}/*.ui")
        list(APPEND files ${found})
    endforeach()
    foreach(folder IN LISTS ARG_EXCLUDE)
        list(FILTER files EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${folder}/")
    endforeach()
    set(code ${files})
    list(FILTER code INCLUDE REGEX "\\.cpp$")
    if(NOT code)
        set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${empty}" "// ${name} has no code yet.\n")
        list(APPEND files "${empty}")
    endif()
    add_library(${name} STATIC ${files})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Source")
    ambrel_apply_flags(${name})
    if(ARG_LINK)
        target_link_libraries(${name} ${ARG_LINK})
    endif()
    if(ARG_PRECOMPILED)
        ambrel_use_precompiled_headers(${name} ${ARG_PRECOMPILED})
    endif()
endfunction()

# ambrel_add_tests(<name> [WIDGETS] FOLDERS <folder>... [SUPPORT <file>... [SUPPORT_LINK <target>...]]
#                  LINK <target>...)
# One GoogleTest binary, headless; forms (.ui) in its folders are compiled in for widget tests. WIDGETS
# runs it under a QApplication rather than a QGuiApplication, with the widget tests' precompiled
# headers. Its main() is compiled once for all binaries (ambrel_test_main, Tests/CMakeLists.txt).
# SUPPORT names the sources of its folders (relative to the project root) that other binaries use too:
# they are compiled once, into the static library <name>_support that the binary and those others link;
# SUPPORT_LINK names outside libraries that library alone uses.
# CTest runs one process per test suite rather than per test: under the sanitizers a process costs about
# a second to start. A suite of random seeds (instantiated as Seeds) runs a process per seed, so that CTest
# spreads its long runs over its jobs (AmbrelTestSuites.cmake). A binary whose folders hold no tests yet
# is not made, so that a library's test folder can arrive with its first test.
function(ambrel_add_tests name)
    cmake_parse_arguments(ARG "WIDGETS" "" "FOLDERS;SUPPORT;SUPPORT_LINK;LINK" ${ARGN})
    set(files)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h"
             "${PROJECT_SOURCE_DIR}/${folder}/*.ui")
        list(APPEND files ${found})
    endforeach()
    if(NOT files)
        return()
    endif()
    if(ARG_WIDGETS)
        set(precompiled widget_tests)
        set(test_main ambrel_test_main_widgets)
    else()
        set(precompiled tests)
        set(test_main ambrel_test_main)
    endif()
    set(common_link ${ARG_LINK} ambrel_test_data ambrel_resources GTest::gtest GTest::gmock Qt6::Core)

    if(ARG_SUPPORT)
        list(TRANSFORM ARG_SUPPORT PREPEND "${PROJECT_SOURCE_DIR}/")
        list(REMOVE_ITEM files ${ARG_SUPPORT})
        add_library(${name}_support STATIC ${ARG_SUPPORT})
        target_include_directories(${name}_support PUBLIC "${PROJECT_SOURCE_DIR}/Tests")
        ambrel_apply_flags(${name}_support TEST)
        target_link_libraries(${name}_support PUBLIC ${common_link})
        if(ARG_SUPPORT_LINK)
            # Outside libraries of the support code alone; their flags (libsecret's -pthread, so
            # -D_REENTRANT) make GCC refuse the shared precompiled headers, and a set of its own would not
            # repay itself over a few files.
            target_link_libraries(${name}_support PRIVATE ${ARG_SUPPORT_LINK})
        else()
            ambrel_use_precompiled_headers(${name}_support ${precompiled})
        endif()
    endif()

    add_executable(${name} ${files})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
    ambrel_apply_flags(${name} TEST)
    target_link_libraries(${name} PRIVATE ${common_link} ${test_main})
    if(ARG_SUPPORT)
        target_link_libraries(${name} PRIVATE ${name}_support)
    endif()
    ambrel_use_precompiled_headers(${name} ${precompiled})

    # The suites are listed after each build into a file that CTest includes.
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    set(environment "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/lsan.supp")
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D "BINARY=$<TARGET_FILE:${name}>" -D "NAME=${name}"
                -D "OUTPUT=${suites_file}" -D "ENVIRONMENT=${environment}"
                -D "COSTS=${PROJECT_SOURCE_DIR}/cmake/AmbrelTestCosts.txt"
                -P "${PROJECT_SOURCE_DIR}/cmake/AmbrelTestSuites.cmake"
        BYPRODUCTS "${suites_file}"
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()

# ambrel_add_benchmark(<name> SOURCES <file>... LINK <target>...)
function(ambrel_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    ambrel_apply_flags(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} ambrel_resources ambrel_bench_main)
    ambrel_use_precompiled_headers(${name} gui)
endfunction()
