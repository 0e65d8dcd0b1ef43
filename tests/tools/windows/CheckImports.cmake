# cmake -DOBJDUMP=<objdump> -DIMAGE=<exe> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
# A Windows program that runs on any Windows as it is: it imports from the
# system's own DLLs alone, the C++ runtime and libgcc linked in (-static).
set(allowed KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE}
                OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${IMAGE}: objdump failed: ${err}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${IMAGE}: no imports found; is it a Windows program?")
endif()
string(TOLOWER "${allowed}" allowed)
set(unexpected)
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND unexpected ${dll})
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "${IMAGE} needs DLLs that Windows does not have: ${unexpected}")
endif()
message(STATUS "${IMAGE}: imports from ${lines}")
