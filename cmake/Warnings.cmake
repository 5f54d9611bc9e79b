# Warning flags shared by every target of the project.
add_library(neworistra_warnings INTERFACE)
target_compile_options(neworistra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
if(NEWORISTRA_WARNINGS_AS_ERRORS)
  target_compile_options(neworistra_warnings INTERFACE -Werror)
endif()
