# The Windows build of the library (included by Library.cmake).
#
# Platform parts whose Windows backend is still to come are listed in
# NEWORISTRA_WINDOWS_PENDING. While any is, the folders that need them at link
# time are compiled only (neworistra_compile_check) and no neworistra.dll is
# linked; once none is, every folder goes into the core library and into
# neworistra.dll.
set(NEWORISTRA_WINDOWS_PENDING "")
# The folders that link without the pending parts.
set(NEWORISTRA_WINDOWS_LINKED_WHILE_PENDING common threading http properties presets)

# Windows 8 and later; the system's headers without their rarely used parts
# and without the min and max macros.
set(NEWORISTRA_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX)
# The system libraries the platform layer calls.
set(NEWORISTRA_WINDOWS_LIBRARIES ole32 oleaut32 uuid version ws2_32 winhttp)

# The sources of the folders `dirs`.
function(neworistra_folder_sources out dirs)
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

set(NEWORISTRA_FOLDERS ${NEWORISTRA_SOURCE_DIRS})
list(REMOVE_ITEM NEWORISTRA_FOLDERS platform)
if(NEWORISTRA_WINDOWS_PENDING)
  set(linked_dirs ${NEWORISTRA_WINDOWS_LINKED_WHILE_PENDING})
  set(compiled_dirs ${NEWORISTRA_FOLDERS})
  list(REMOVE_ITEM compiled_dirs ${linked_dirs})
else()
  set(linked_dirs ${NEWORISTRA_FOLDERS})
  set(compiled_dirs "")
endif()

neworistra_platform_sources(platform_sources "${NEWORISTRA_WINDOWS_PENDING}")
neworistra_folder_sources(linked_sources "${linked_dirs}")
set(NEWORISTRA_SOURCES ${platform_sources} ${linked_sources})

add_library(neworistra_objects OBJECT ${NEWORISTRA_SOURCES})
target_include_directories(neworistra_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(neworistra_objects PUBLIC ${NEWORISTRA_WINDOWS_DEFINITIONS})
target_link_libraries(neworistra_objects
  PUBLIC Threads::Threads ${NEWORISTRA_WINDOWS_LIBRARIES}
  PRIVATE neworistra_warnings)

add_library(neworistra_core STATIC $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra_core PUBLIC neworistra_objects)

if(compiled_dirs)
  neworistra_folder_sources(compiled_sources "${compiled_dirs}")
  add_library(neworistra_compile_check OBJECT ${compiled_sources})
  target_link_libraries(neworistra_compile_check PRIVATE neworistra_objects neworistra_warnings)
  return()
endif()

# neworistra.dll: the twelve entry points of the module definition file and
# nothing else (no symbol is exported automatically once a .def file is
# given), the compiler's run-time linked in (the toolchain's -static), so
# that it needs only the system's DLLs. Hosts load it with LoadLibrary and
# GetProcAddress.
add_library(neworistra SHARED $<TARGET_OBJECTS:neworistra_objects>
  ${CMAKE_SOURCE_DIR}/cmake/neworistra.def)
target_link_libraries(neworistra PRIVATE Threads::Threads ${NEWORISTRA_WINDOWS_LIBRARIES})
target_link_options(neworistra PRIVATE -static -static-libgcc -static-libstdc++
  -Wl,--no-undefined)
set_target_properties(neworistra PROPERTIES PREFIX "" OUTPUT_NAME neworistra
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/neworistra.def)
