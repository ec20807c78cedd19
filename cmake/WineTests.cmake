# The test suite of the Windows build: GoogleTest built from Debian's sources with the same
# toolchain, and every test program run under Wine, in one Wine prefix of the build folder.
set(QUORVEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${QUORVEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QUORVEL_GTEST_SOURCE_DIR} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own sources, not ours: they are built as they come, without our warning set.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)

set(QUORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(QUORVEL_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
# Every test program is started through Wine; the tests are listed when ctest runs, not while
# building, so the build never starts a Windows program.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_WINE_RUN} --test-program ${QUORVEL_WINEPREFIX})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Wine sees the build machine's root as drive Z:; the tests take their folders as Windows paths.
set(QUORVEL_TEST_PATH_PREFIX "Z:")
