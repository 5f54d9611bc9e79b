# The camera simulator's libraries in the Windows build, compiled here from
# Debian's source packages (scripts/windows-sources.sh unpacks them), with the
# targets the Linux build takes from pkg-config and FindJPEG:
#   PkgConfig::HTTPLIB  cpp-httplib as the header it is written as (it
#                       compiles into the simulator), over Winsock
#   JPEG::JPEG          libjpeg-turbo, the same release as Debian's libjpeg,
#                       as a static library (its SIMD parts left out: they
#                       need nasm, and the simulator encodes small pictures)
include(ExternalProject)
set(NEWORISTRA_WINDOWS_SOURCES "" CACHE PATH
  "Folder with the unpacked source packages cpp-httplib and libjpeg-turbo (scripts/windows-sources.sh)")
foreach(package IN ITEMS cpp-httplib libjpeg-turbo)
  if(NOT EXISTS "${NEWORISTRA_WINDOWS_SOURCES}/${package}/CMakeLists.txt")
    message(FATAL_ERROR "The Windows simulator needs ${package}'s sources in "
      "NEWORISTRA_WINDOWS_SOURCES ('${NEWORISTRA_WINDOWS_SOURCES}'): run "
      "scripts/windows-sources.sh DIR, or build with scripts/build.sh windows")
  endif()
endforeach()

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${NEWORISTRA_WINDOWS_SOURCES}/cpp-httplib"
  INTERFACE_INCLUDE_DIRECTORIES "${NEWORISTRA_WINDOWS_SOURCES}/cpp-httplib"
  INTERFACE_LINK_LIBRARIES ws2_32)

set(jpeg_prefix ${CMAKE_BINARY_DIR}/libjpeg-turbo)
set(jpeg_library ${jpeg_prefix}/lib/libjpeg.a)
ExternalProject_Add(libjpeg_turbo_build
  SOURCE_DIR ${NEWORISTRA_WINDOWS_SOURCES}/libjpeg-turbo
  BINARY_DIR ${jpeg_prefix}/build
  INSTALL_DIR ${jpeg_prefix}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    -DWITH_JAVA=OFF -Wno-dev
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include <INSTALL_DIR>/lib
  COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a <INSTALL_DIR>/lib/
  COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/jconfig.h <SOURCE_DIR>/jpeglib.h
    <SOURCE_DIR>/jmorecfg.h <SOURCE_DIR>/jerror.h <INSTALL_DIR>/include/
  BUILD_BYPRODUCTS ${jpeg_library})
file(MAKE_DIRECTORY ${jpeg_prefix}/include)
add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION ${jpeg_library}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${jpeg_prefix}/include
  INTERFACE_INCLUDE_DIRECTORIES ${jpeg_prefix}/include)
add_dependencies(JPEG::JPEG libjpeg_turbo_build)
