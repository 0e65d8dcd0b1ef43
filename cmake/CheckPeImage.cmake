# cmake -DOBJDUMP=<objdump> -DIMAGE=<dll> -DEXPORTS=<a;b> [-DNO_TEXT=<text>] -P CheckPeImage.cmake
cmake_minimum_required(VERSION 3.25)
# Checks a built Windows DLL without running it: a PE32 image for i386 that
# exports exactly the given names and imports only DLLs every Windows has
# (libgcc and libstdc++ are linked in). With NO_TEXT, the image must not
# contain that text anywhere.
foreach(var OBJDUMP IMAGE EXPORTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckPeImage: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE}
                OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${IMAGE}: objdump failed: ${err}")
endif()

set(failures "")
if(NOT dump MATCHES "file format pei-i386")
  string(APPEND failures "  not a PE32 i386 image\n")
endif()
if(NOT dump MATCHES "Characteristics [^\n]*\n([^\n]*\n)*[ \t]*DLL")
  string(APPEND failures "  not marked as a DLL\n")
endif()

# The export table: "[Ordinal/Name Pointer] Table" lists "[   n] name".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\] [^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${CMAKE_MATCH_1}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" entry "${entry}")
  list(APPEND exported "${entry}")
endforeach()
list(SORT exported)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(APPEND failures "  exports [${exported}], expected [${expected}]\n")
endif()

set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  string(APPEND failures "  no import table found\n")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls)
    string(APPEND failures "  imports ${dll}, which a plain Windows does not have\n")
  endif()
endforeach()

if(DEFINED NO_TEXT AND NOT NO_TEXT STREQUAL "")
  file(STRINGS ${IMAGE} found REGEX "${NO_TEXT}")
  if(found)
    string(APPEND failures "  contains the text ${NO_TEXT}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${IMAGE}:\n${failures}")
endif()
message(STATUS "${IMAGE}: PE32 DLL, exports ${exported}, imports ${imports}")
