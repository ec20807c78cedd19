# What a Windows user downloads: a portable zip (the program alone: it needs nothing beside it)
# and an installer made with NSIS, both in build/packages/ (target quorvel_packages, part of all).
find_program(QUORVEL_MAKENSIS makensis)
find_program(QUORVEL_ZIP zip)
set(QUORVEL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
set(QUORVEL_ZIP_FILE ${QUORVEL_PACKAGE_DIR}/quorvel-${PROJECT_VERSION}-win64.zip CACHE INTERNAL "the portable zip")
set(QUORVEL_SETUP_FILE ${QUORVEL_PACKAGE_DIR}/quorvel-${PROJECT_VERSION}-setup.exe CACHE INTERNAL "the installer")
# Both ship the program without its debugging information (most of it the C++ runtime's), which
# stays beside the build's own copy as quorvel.exe.debug, named in the shipped file's debug link.
set(QUORVEL_SHIPPED_EXE ${CMAKE_CURRENT_BINARY_DIR}/shipped/quorvel.exe CACHE INTERNAL "the program as packaged")
set(debug_file $<TARGET_FILE:quorvel>.debug)
add_custom_command(OUTPUT ${QUORVEL_SHIPPED_EXE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/shipped
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:quorvel> ${debug_file}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${QUORVEL_SHIPPED_EXE} $<TARGET_FILE:quorvel>
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${debug_file} ${QUORVEL_SHIPPED_EXE}
  DEPENDS quorvel
  COMMENT "Stripping quorvel.exe for the packages")
if(QUORVEL_MAKENSIS AND QUORVEL_ZIP)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/portable/Quorvel)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/portable)
  add_custom_command(OUTPUT ${QUORVEL_ZIP_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${QUORVEL_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEL_SHIPPED_EXE} ${stage}/quorvel.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORVEL_ZIP_FILE}
    COMMAND ${QUORVEL_ZIP} -q -X -r ${QUORVEL_ZIP_FILE} Quorvel
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/portable
    DEPENDS ${QUORVEL_SHIPPED_EXE}
    COMMENT "Packing ${QUORVEL_ZIP_FILE}")
  add_custom_command(OUTPUT ${QUORVEL_SETUP_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_PACKAGE_DIR}
    COMMAND ${QUORVEL_MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${QUORVEL_VERSION_QUAD}
            -DPROGRAM=${QUORVEL_SHIPPED_EXE} -DICON=${QUORVEL_ICO} -DOUTFILE=${QUORVEL_SETUP_FILE}
            ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.nsi
    DEPENDS ${QUORVEL_SHIPPED_EXE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.nsi ${QUORVEL_ICO}
    COMMENT "Making ${QUORVEL_SETUP_FILE}")
  add_custom_target(quorvel_packages ALL DEPENDS ${QUORVEL_ZIP_FILE} ${QUORVEL_SETUP_FILE})
else()
  message(STATUS "Windows packages: makensis or zip missing, no quorvel_packages target")
endif()
