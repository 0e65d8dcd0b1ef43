# The win32 test programs run under wine, in a prefix of the build's own with one
# persistent wine server: the fixture `wine` (tests wine.start and wine.stop)
# and what every wine process's environment holds (SE_WINE_ENV).
# se_add_test calls se_wine_test for each test program.
#
# wine.start first checks that everything the wine tests run was built (a
# build of only some targets, such as scripts/demo's two DLLs, leaves test
# programs out), and fails at once naming what is missing and the command that
# builds it, rather than after making the prefix.
#
# SE_I386_MODE says how wine's i386 loader runs here, as `scripts/i386-exec
# --mode` tells (asked at configure time when empty): "native", by the kernel;
# "emulated", by QEMU's user-mode emulator. That emulator ignores
# MAP_FIXED_NOREPLACE, which wine's loader relies on, so there every wine
# process preloads scripts/wine-preload/mmap_noreplace.c, built for i386 and
# x86-64 where `$LIB` finds each; the native 64-bit wine makes the prefix and
# serves it, and only the test programs run under the emulator. A 32-bit
# program whose threads run at once crashes or hangs there, so test programs
# that run threads of their own carry the label `threads`, which scripts/test
# leaves out under emulation.
if(NOT DEFINED SE_SDK_SOURCE_DIR)
  set(SE_SDK_SOURCE_DIR ${PROJECT_SOURCE_DIR})  # the installed SDK sets its own
endif()
if(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
  block(PROPAGATE SE_WINE_ENV)
    set(SE_I386_MODE "" CACHE STRING "native, emulated or none; empty: ask scripts/i386-exec --mode")
    set(i386_mode ${SE_I386_MODE})
    if(NOT i386_mode)
      execute_process(COMMAND ${SE_SDK_SOURCE_DIR}/scripts/i386-exec --mode
                      OUTPUT_VARIABLE i386_mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
    set(SE_WINE_ENV "WINEPREFIX=${prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    if(i386_mode STREQUAL "emulated")
      find_program(SE_HOST_CC NAMES cc gcc REQUIRED)
      set(preload_source ${SE_SDK_SOURCE_DIR}/scripts/wine-preload/mmap_noreplace.c)
      set(preload_libs)
      # The directories `$LIB` stands for in Debian's i386 and x86-64 dynamic loaders.
      set(multiarchs i386-linux-gnu x86_64-linux-gnu)
      set(machines -m32 -m64)
      foreach(multiarch machine IN ZIP_LISTS multiarchs machines)
        set(dir ${CMAKE_BINARY_DIR}/wine-preload/lib/${multiarch})
        add_custom_command(OUTPUT ${dir}/libmmap_noreplace.so
          COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
          COMMAND ${SE_HOST_CC} ${machine} -O2 -Wall -Wextra -Werror -shared -fPIC
                  -o ${dir}/libmmap_noreplace.so ${preload_source}
          DEPENDS ${preload_source} VERBATIM)
        list(APPEND preload_libs ${dir}/libmmap_noreplace.so)
      endforeach()
      add_custom_target(wine_preload ALL DEPENDS ${preload_libs})
      set_property(GLOBAL APPEND PROPERTY SE_WINE_NEEDS ${preload_libs})
      list(APPEND SE_WINE_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/wine-preload/$LIB/libmmap_noreplace.so")
      # The server needs the prefix folder; a server already running stays.
      # Then one 32-bit program proves the loader runs under the emulator.
      # Wine's background processes inherit the output, so it goes to a file
      # (ctest would wait for them to close a pipe) and is shown on failure.
      set(log ${CMAKE_BINARY_DIR}/wineboot.log)
      string(JOIN " " start
        "mkdir -p '${prefix}' && { /usr/lib/wine/wineserver64 -p >/dev/null 2>&1;"
        "WINEARCH=win64 /usr/lib/wine/wine64 wineboot --init >'${log}' 2>&1 &&"
        "wine cmd /c exit >>'${log}' 2>&1 || { cat '${log}'; false; }; }")
    else()
      # The persistent server first: started after wineboot it would find
      # wineboot's own server still up and not stay.
      set(start "mkdir -p '${prefix}'; wineserver -p >/dev/null 2>&1; wineboot --init >/dev/null 2>&1; true")
    endif()
    # The list of what the tests run is written once every test is declared
    # (se_write_wine_needs, below).
    set(needs ${CMAKE_BINARY_DIR}/wine-tests-need.txt)
    if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/win32")
      set(build_command "cmake --build --preset win32")
    else()
      set(build_command "cmake --build ${CMAKE_BINARY_DIR}")
    endif()
    string(JOIN " " check
      "missing=$(while IFS= read -r file; do [ -e \"$file\" ] || echo \"  $file\"; done <'${needs}');"
      "if [ -n \"$missing\" ]; then"
      "{ echo 'wine.start: the wine tests need what was not built:'; echo \"$missing\";"
      "echo 'build it first: ${build_command}'; } >&2; exit 1; fi")
    add_test(NAME wine.start COMMAND sh -c "${check}; ${start}")
    # (A deferred call reads its variables when it runs, after this block.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL se_write_wine_needs [==[${needs}]==])")
    add_test(NAME wine.stop COMMAND sh -c "wineserver -k; true")
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${SE_WINE_ENV}" LABELS wine)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${SE_WINE_ENV}" LABELS wine)
  endblock()
endif()

# se_wine_test(<test> [<target>...])
# A win32 test program runs under wine: in the fixture, with its environment,
# labelled `wine`; wine.start checks that it and the given targets it loads
# were built. Tests of other builds are left as they are.
function(se_wine_test name)
  if(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
    set_property(TEST ${name} APPEND PROPERTY LABELS wine)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${SE_WINE_ENV}")
    set_property(GLOBAL APPEND PROPERTY SE_WINE_NEEDED_TARGETS ${name} ${ARGN})
  endif()
endfunction()

# se_write_wine_needs(<file>)
# Writes the files the wine tests run, one a line: the test programs and the
# libraries they load, and what SE_WINE_NEEDS names.
function(se_write_wine_needs file)
  get_property(files GLOBAL PROPERTY SE_WINE_NEEDS)
  get_property(targets GLOBAL PROPERTY SE_WINE_NEEDED_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      list(APPEND files "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  list(JOIN files "\n" text)
  file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
