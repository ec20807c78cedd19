# quorvel_add_test(NAME <folder>_<what> SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...]
#                  [FAKES] [NO_PRETTY_VALUES] [TIMEOUT seconds] [ONLY Suite.Test])
#
# Registers one GoogleTest executable of a folder under tests/. Every test it holds is named
# "<folder>.<Suite>.<Test>" and carries the folder's name as its label, so `ctest -L core` runs a
# folder and `ctest -R '^core\.'` the same. The executable links the shared test support.
#   FAKES             the test loads the stand-in sockets modules (FakeModule.h, QUORVEL_FAKES_DIR)
#   NO_PRETTY_VALUES  parameterised cases are named by their index, not their printed value
#   TIMEOUT           seconds each test may take (ctest's default otherwise)
#   ONLY              register this one test instead of discovering them all (its other tests are
#                     run by it, for instance inside a namespace it makes); a skip counts as skipped
function(quorvel_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "FAKES;NO_PRETTY_VALUES" "NAME;TIMEOUT;ONLY"
                        "SOURCES;LIBS;DEFINITIONS;DEPENDS")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT arg_NAME MATCHES "^${folder}_")
    message(FATAL_ERROR "Test executable '${arg_NAME}' in tests/${folder}: name it ${folder}_<what>")
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} quorvel_test_support GTest::gtest GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${arg_NAME} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_FAKES)
    target_link_libraries(${arg_NAME} PRIVATE quorvel_test_fakes)
    add_dependencies(${arg_NAME} quorvel_fakes)
  endif()
  if(arg_DEPENDS)
    add_dependencies(${arg_NAME} ${arg_DEPENDS})
  endif()

  set(properties LABELS ${folder})
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_ONLY)
    add_test(NAME ${folder}.${arg_ONLY} COMMAND ${arg_NAME} --gtest_filter=${arg_ONLY})
    set_tests_properties(${folder}.${arg_ONLY} PROPERTIES ${properties}
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    return()
  endif()
  set(pretty)
  if(arg_NO_PRETTY_VALUES)
    set(pretty NO_PRETTY_VALUES)
  endif()
  gtest_discover_tests(${arg_NAME} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 60 ${pretty}
                       PROPERTIES ${properties})
endfunction()
