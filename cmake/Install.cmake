# Installation: the library with its version links, the public host headers
# under include/neworistra/ (a host includes <neworistra/NewOristra.h>), a
# pkg-config file and a CMake package, and the documents: the README, the
# pages of docs/, the minimal example host and the reference host's JSON
# report schema (the programs install themselves). A host loads the library
# at run time, so both the pkg-config file and the package give the headers
# and the library's path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS neworistra
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/host/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/neworistra
  FILES_MATCHING PATTERN "*.h")
set(NEWORISTRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/neworistra)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md
  ${CMAKE_SOURCE_DIR}/tools/reference-host/report.schema.json
  DESTINATION ${NEWORISTRA_DOC_DIR})
# The pages beside the README as in the source tree, so that its links hold.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${NEWORISTRA_DOC_DIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES ${CMAKE_SOURCE_DIR}/examples/minimal-host.cpp
  DESTINATION ${NEWORISTRA_DOC_DIR}/examples)

# The file the host loads: through its version link, so that a newer
# compatible library replaces it in place.
set(NEWORISTRA_INSTALLED_LIBRARY
  ${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}neworistra${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})

# The pkg-config file finds the prefix from its own place, so that the tree
# may be installed with --prefix or moved as a whole.
file(RELATIVE_PATH NEWORISTRA_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NEWORISTRA_PC_PREFIX "${NEWORISTRA_PC_PREFIX}")
# Hosts resolve the exports with dlsym.
set(NEWORISTRA_PC_LIBS "")
if(CMAKE_DL_LIBS)
  set(NEWORISTRA_PC_LIBS "-l${CMAKE_DL_LIBS}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/neworistra.pc.in
  ${CMAKE_BINARY_DIR}/package/neworistra.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/neworistra.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package/NewOristraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/NewOristraConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NewOristra
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR NEWORISTRA_INSTALLED_LIBRARY)
# The version, for the install test to compare with what the programs say.
file(WRITE ${CMAKE_BINARY_DIR}/package/version.txt "${PROJECT_VERSION}")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/NewOristraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/NewOristraConfig.cmake
  ${CMAKE_BINARY_DIR}/package/NewOristraConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NewOristra)
