# Warning flags shared by every target of the project.
add_library(neworistra_warnings INTERFACE)
target_compile_options(neworistra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
# Clang checks the lock annotations (platform/ThreadSafety.h).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(neworistra_warnings INTERFACE -Wthread-safety)
endif()
if(NEWORISTRA_WARNINGS_AS_ERRORS)
  target_compile_options(neworistra_warnings INTERFACE -Werror)
endif()

# Code that only serves the library (tests, the simulator, the two programs)
# builds with light optimisation and line tables only: in half the time. The
# library keeps the flags of the build type.
add_library(neworistra_support_flags INTERFACE)
target_compile_options(neworistra_support_flags INTERFACE
  $<$<CONFIG:RelWithDebInfo>:-O1 -g1> $<$<CONFIG:Release>:-O1>)
