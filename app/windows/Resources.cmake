# The program's resources for Windows: MAINICON drawn from the picture the program carries (by a
# small tool built with the build machine's own compiler), the manifest and the version.
find_program(QUORVEL_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QUORVEL_ICONICO ${CMAKE_CURRENT_BINARY_DIR}/IconIco)
set(QUORVEL_ICO ${CMAKE_CURRENT_BINARY_DIR}/quorvel.ico)
set(iconico_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/IconIco.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MainIcon.cpp
  ${PROJECT_SOURCE_DIR}/platform/ui/IconImage.cpp)
add_custom_command(OUTPUT ${QUORVEL_ICO}
  COMMAND ${QUORVEL_HOST_CXX} -std=c++20 -O1 -I${CMAKE_CURRENT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/platform/ui
          ${iconico_sources} -o ${QUORVEL_ICONICO}
  COMMAND ${QUORVEL_ICONICO} ${QUORVEL_ICO}
  DEPENDS ${iconico_sources} ${CMAKE_CURRENT_SOURCE_DIR}/MainIcon.h ${PROJECT_SOURCE_DIR}/platform/ui/IconImage.h
  COMMENT "Drawing quorvel.ico")

set(QUORVEL_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(QUORVEL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(QUORVEL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/quorvel.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/quorvel.manifest ${QUORVEL_MANIFEST} @ONLY)
set(QUORVEL_RC ${CMAKE_CURRENT_BINARY_DIR}/quorvel.rc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/quorvel.rc.in ${QUORVEL_RC} @ONLY)
set_source_files_properties(${QUORVEL_RC} PROPERTIES OBJECT_DEPENDS "${QUORVEL_ICO};${QUORVEL_MANIFEST}")
