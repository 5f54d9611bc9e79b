# Checks a Windows DLL with the mingw objdump (-p): it exports exactly the
# names of its module definition file, and imports from system DLLs only.
#   cmake -DOBJDUMP=... -DLIBRARY=neworistra.dll -DEXPECTED=neworistra.def -P CheckWindowsDll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE dump RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

# Exports: the lines "[   n] Name" below "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_start)
set(exported "")
if(NOT table_start EQUAL -1)
  string(SUBSTRING "${dump}" ${table_start} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\] " "" name "${entry}")
    list(APPEND exported ${name})
  endforeach()
endif()
list(SORT exported)

file(READ ${EXPECTED} definition)
string(REGEX REPLACE ";[^\n]*" "" definition "${definition}")
string(REGEX MATCH "EXPORTS(.*)$" exports_part "${definition}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${CMAKE_MATCH_1}")
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  exported: ${exported}")
endif()

# Imports: only DLLs that every Windows has.
set(system_dlls kernel32.dll ws2_32.dll winhttp.dll ole32.dll oleaut32.dll version.dll
  msvcrt.dll user32.dll advapi32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(imported "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imported ${dll})
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-crt-.*\\.dll$")
    message(FATAL_ERROR "${LIBRARY} needs ${dll}, which is no system DLL")
  endif()
endforeach()
message(STATUS "exports: ${exported}; imports: ${imported}")
