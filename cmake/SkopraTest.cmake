# skopra_test(<name> SOURCES <files...> LIBS <targets...> [THREADED] [GUI] [QTCORE] [ISOLATED]
#             [TIMEOUT s])
# One small GoogleTest executable per unit or behaviour. THREADED tests also run in the
# ThreadSanitizer pass. GUI tests get a QApplication on the offscreen platform, QTCORE tests a
# QCoreApplication; the others use gtest's own main. ISOLATED runs every test case in a process
# of its own, for tests of start-up state that one case would change for the next.
set(SKOPRA_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
function(skopra_test name)
    cmake_parse_arguments(T "THREADED;GUI;QTCORE;ISOLATED" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    # Under TSan only threaded tests run; the others still exist as targets (not built by
    # default) so that later target_* calls on them keep working.
    set(skip OFF)
    if(SKOPRA_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
        set(skip ON)
    endif()
    if(T_GUI)
        add_executable(${name} ${T_SOURCES} ${SKOPRA_TEST_SUPPORT}/gui_main.cpp)
        target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
    elseif(T_QTCORE)
        add_executable(${name} ${T_SOURCES} ${SKOPRA_TEST_SUPPORT}/core_main.cpp)
        target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Core GTest::gtest GTest::gmock)
    else()
        add_executable(${name} ${T_SOURCES})
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    if(skip)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    set(env "LC_ALL=C.UTF-8" "QT_QPA_PLATFORM=offscreen")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(T_ISOLATED)
        include(GoogleTest)
        gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# skopra_fuzz(<name> SOURCES <files...> LIBS <targets...>): a libFuzzer target (clang, with
# SKOPRA_FUZZ); otherwise a test that replays fixed and seeded random inputs and the files of the
# target's folder through it, so that the target keeps building and its checks keep holding.
function(skopra_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    if(SKOPRA_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE ${F_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        return()
    endif()
    add_executable(${name} ${F_SOURCES} ${SKOPRA_TEST_SUPPORT}/fuzz_replay.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    # Under TSan they are single-threaded and left out; the target stays for later target_* calls.
    if(SKOPRA_SANITIZE STREQUAL "thread")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
