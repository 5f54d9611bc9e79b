# The library's own code: one folder per subsystem, plus the platform layer.
set(NEWORISTRA_SOURCE_DIRS platform common threading http properties video io presets ptz driver)

# The platform layer's sources: platform/<Name>.cpp on Linux. On Windows
# platform/windows/<Name>.cpp takes the place of each platform/<Name>.cpp it
# exists for, with the Windows-only helpers there; a platform/<Name>.cpp
# without a Windows form is shared.
function(neworistra_platform_sources out)
  file(GLOB linux_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
  if(NOT WIN32)
    set(${out} ${linux_sources} PARENT_SCOPE)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/*.cpp)
  foreach(source IN LISTS linux_sources)
    get_filename_component(name ${source} NAME_WE)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/platform/windows/${name}.cpp)
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The sources of the named platform parts alone, for a program that uses a
# few of them without the library (the reference host): platform/<Name>.cpp,
# or on Windows platform/windows/<Name>.cpp where it exists. A name with a
# source only in platform/windows/ (a Windows helper) counts on Windows only.
function(neworistra_platform_part_sources out)
  set(sources "")
  foreach(part IN LISTS ARGN)
    if(WIN32 AND EXISTS ${CMAKE_SOURCE_DIR}/platform/windows/${part}.cpp)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/platform/windows/${part}.cpp)
    elseif(EXISTS ${CMAKE_SOURCE_DIR}/platform/${part}.cpp)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/platform/${part}.cpp)
    elseif(NOT EXISTS ${CMAKE_SOURCE_DIR}/platform/windows/${part}.cpp)
      message(FATAL_ERROR "no platform part ${part}")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

neworistra_platform_sources(NEWORISTRA_SOURCES)
foreach(dir IN LISTS NEWORISTRA_SOURCE_DIRS)
  if(NOT dir STREQUAL "platform")
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND NEWORISTRA_SOURCES ${dir_sources})
  endif()
endforeach()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsLibrary.cmake)
  return()
endif()

# Compiled once, linked both into the static core (tests, tools) and into the
# shared library that hosts load.
add_library(neworistra_objects OBJECT ${NEWORISTRA_SOURCES})
target_include_directories(neworistra_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(neworistra_objects PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
target_link_libraries(neworistra_objects
  PUBLIC Threads::Threads CURL::libcurl PkgConfig::PUGIXML ${CMAKE_DL_LIBS} rt
  PRIVATE neworistra_warnings)

add_library(neworistra_core STATIC $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra_core PUBLIC neworistra_objects)

add_library(neworistra SHARED $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra PRIVATE Threads::Threads CURL::libcurl PkgConfig::PUGIXML
  ${CMAKE_DL_LIBS} rt)
set_target_properties(neworistra PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exports.map)
# Only the extern "C" entry points leave the library; every C++ symbol (our own
# and the standard library's template instances) stays local.
target_link_options(neworistra PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map
  -Wl,--exclude-libs,ALL)
if(NEWORISTRA_SANITIZE STREQUAL "" AND NOT NEWORISTRA_FUZZ)
  # Sanitizer runtimes are supplied by the executable, so only plain builds can
  # insist that the library resolves every symbol itself (the fuzz build is
  # instrumented too).
  target_link_options(neworistra PRIVATE -Wl,--no-undefined)
endif()
