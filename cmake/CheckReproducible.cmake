# cmake -DSOURCE_DIR=<src> -DWORK_DIR=<dir> -DTOOLCHAIN=<file> -DTARGETS=<a;b>
#       -DIMAGES=<built a;built b> -P CheckReproducible.cmake
cmake_minimum_required(VERSION 3.25)
# Builds the given plug-ins a second time, from a copy of the sources in
# another folder into another build folder, and compares them byte for byte
# with the images already built: a build must not record when or where it
# was made.
foreach(var SOURCE_DIR WORK_DIR TOOLCHAIN TARGETS IMAGES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckReproducible: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(copy ${WORK_DIR}/elsewhere/sources)
file(COPY ${SOURCE_DIR}/ DESTINATION ${copy}
     PATTERN .git EXCLUDE PATTERN build EXCLUDE PATTERN out EXCLUDE)
# No compiler launcher, whatever the environment says: a compiler cache could
# hand the second build the first one's objects instead of compiling afresh.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${copy} -B ${WORK_DIR}/other-build -G Ninja
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${copy}/${TOOLCHAIN}
          -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=
  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "second configure failed:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/other-build --target ${TARGETS}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "second build failed:\n${out}${err}")
endif()

set(failures "")
foreach(image IN LISTS IMAGES)
  get_filename_component(file ${image} NAME)
  set(other ${WORK_DIR}/other-build/plugins/${file})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${image} ${other} RESULT_VARIABLE rc)
  file(SHA256 ${image} first)
  file(SHA256 ${other} second)
  if(NOT rc EQUAL 0)
    string(APPEND failures "  ${file}: ${first} here, ${second} in the second build\n")
  else()
    message(STATUS "${file}: the same bytes from both builds (sha256 ${first})")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "the builds differ:\n${failures}")
endif()
