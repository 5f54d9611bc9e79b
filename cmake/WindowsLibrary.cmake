# The Windows build of the library (included by Library.cmake, which lists
# its sources).

# Windows 8 and later; the system's headers without their rarely used parts
# and without the min and max macros.
set(NEWORISTRA_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX)
# The system libraries the platform layer calls.
set(NEWORISTRA_WINDOWS_LIBRARIES ole32 oleaut32 uuid version ws2_32 winhttp)

add_library(neworistra_objects OBJECT ${NEWORISTRA_SOURCES})
target_include_directories(neworistra_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(neworistra_objects PUBLIC ${NEWORISTRA_WINDOWS_DEFINITIONS})
target_link_libraries(neworistra_objects
  PUBLIC Threads::Threads ${NEWORISTRA_WINDOWS_LIBRARIES}
  PRIVATE neworistra_warnings)

add_library(neworistra_core STATIC $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra_core PUBLIC neworistra_objects)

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
