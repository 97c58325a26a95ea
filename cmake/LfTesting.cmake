# GoogleTest from Debian's sources, built with whichever compiler this build uses
# (native g++ or MinGW-w64), so the same tests run natively and under wine64.
set(LF_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${LF_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Where tests find the fixtures and servers under tests/.
set(LF_TEST_DATA ${PROJECT_SOURCE_DIR}/tests)

# lf_test(<name> SOURCES <files...> LIBS <targets...>)
# One test program; each test case becomes a CTest test, listed when CTest runs.
function(lf_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Unit tests check the engine's own rules, which apply unchanged when a program carries
  # no update signing key; tests of signed updates give their engines keys themselves.
  target_link_libraries(${name} PRIVATE lf_warnings ${T_LIBS} lf_no_update_keys GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LF_TEST_DATA="${LF_TEST_DATA}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 LABELS ${LF_PLATFORM})
endfunction()
