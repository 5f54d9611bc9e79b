# Libraries from the system's packages (scripts/packages.txt lists them).
find_package(Threads REQUIRED)

if(WIN32)
  # The Windows platform layer uses the system's own libraries only (named
  # where they are linked, cmake/Library.cmake). GoogleTest is built here
  # from Debian's googletest sources, with the same compiler.
  if(NEWORISTRA_TESTS)
    set(NEWORISTRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest's sources, built for the Windows tests")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${NEWORISTRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
      EXCLUDE_FROM_ALL SYSTEM)
  endif()
  if(NEWORISTRA_TOOLS OR NEWORISTRA_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsSimulatorDependencies.cmake)
  endif()
  return()
endif()

find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

if(NEWORISTRA_TESTS OR NEWORISTRA_TOOLS OR NEWORISTRA_BENCH)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(JPEG REQUIRED)
endif()
if(NEWORISTRA_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NEWORISTRA_BENCH)
  find_package(benchmark REQUIRED)
endif()
