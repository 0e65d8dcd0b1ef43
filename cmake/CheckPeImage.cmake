# cmake -DOBJDUMP=<objdump> -DIMAGE=<dll> -DEXPORTS=<a;b> [-DNO_TEXT=<text>]
#       [-DMAX_BYTES=<n>] -P CheckPeImage.cmake
cmake_minimum_required(VERSION 3.25)
# Checks a built Windows DLL without running it: a PE32 image for i386 that
# exports exactly the given names, imports only functions on the list below,
# and is at most MAX_BYTES long. With NO_TEXT, the image must not contain
# that text anywhere.

# What a plug-in may import: the C library and the process start-up the
# toolchain links in, from the two DLLs every Windows has, each function
# present in Windows XP SP3. No thread creation or control, no vectored
# exception handlers, nothing newer (GetTickCount64 and the like): a host
# that still runs on such a system must be able to load the plug-in.
# A new import is a decision: check it against XP's exports before adding it.
set(allowed_imports
  KERNEL32.dll!DeleteCriticalSection KERNEL32.dll!EnterCriticalSection
  KERNEL32.dll!FreeLibrary KERNEL32.dll!GetLastError KERNEL32.dll!GetModuleHandleA
  KERNEL32.dll!GetModuleHandleW KERNEL32.dll!GetProcAddress
  KERNEL32.dll!InitializeCriticalSection KERNEL32.dll!LeaveCriticalSection
  KERNEL32.dll!LoadLibraryA KERNEL32.dll!Sleep KERNEL32.dll!TlsGetValue
  KERNEL32.dll!VirtualProtect KERNEL32.dll!VirtualQuery
  msvcrt.dll!__setusermatherr msvcrt.dll!_amsg_exit msvcrt.dll!_errno msvcrt.dll!_fpreset
  msvcrt.dll!_initterm msvcrt.dll!_iob msvcrt.dll!_lock msvcrt.dll!_unlock msvcrt.dll!abort
  msvcrt.dll!calloc msvcrt.dll!fflush msvcrt.dll!fputc msvcrt.dll!fputs msvcrt.dll!free
  msvcrt.dll!fwrite msvcrt.dll!malloc msvcrt.dll!memcpy msvcrt.dll!memset msvcrt.dll!realloc
  msvcrt.dll!sinh msvcrt.dll!strlen msvcrt.dll!strncmp msvcrt.dll!vfprintf)
string(TOLOWER "${allowed_imports}" allowed_imports)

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

# The import tables: "DLL Name: X" and then one "<hint rva> <hint> <name>"
# line per function.
string(REGEX MATCH "The Import Tables.*" import_part "${dump}")
string(REGEX REPLACE "The Export Tables.*" "" import_part "${import_part}")
string(REPLACE "\n" ";" import_lines "${import_part}")
set(dll "")
set(imports "")
foreach(line IN LISTS import_lines)
  if(line MATCHES "DLL Name: ([^ \t]+)")
    set(dll "${CMAKE_MATCH_1}")
  elseif(dll AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_@]*)[ \t]*$")
    list(APPEND imports "${dll}!${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT imports)
  string(APPEND failures "  no import table found\n")
endif()
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" lower)
  if(NOT lower IN_LIST allowed_imports)
    string(APPEND failures "  imports ${import}, which is not on the allowed list\n")
  endif()
endforeach()

if(DEFINED MAX_BYTES AND NOT MAX_BYTES STREQUAL "")
  file(SIZE ${IMAGE} bytes)
  if(bytes GREATER MAX_BYTES)
    string(APPEND failures "  ${bytes} bytes, more than the ${MAX_BYTES} allowed\n")
  endif()
endif()

if(DEFINED NO_TEXT AND NOT NO_TEXT STREQUAL "")
  file(STRINGS ${IMAGE} found REGEX "${NO_TEXT}")
  if(found)
    string(APPEND failures "  contains the text ${NO_TEXT}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${IMAGE}:\n${failures}")
endif()
file(SIZE ${IMAGE} bytes)
message(STATUS "${IMAGE}: PE32 DLL, ${bytes} bytes, exports ${exported}, imports ${imports}")
