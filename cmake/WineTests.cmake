# How the win32 test programs run under wine (se_add_test calls se_wine_test).

# The win32 tests run under wine, in a prefix of the build's own with one
# persistent wine server: the fixture `wine` (tests wine.start and wine.stop)
# and what every wine process's environment holds (SE_WINE_ENV).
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
if(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
  block(PROPAGATE SE_WINE_ENV)
    set(SE_I386_MODE "" CACHE STRING "native, emulated or none; empty: ask scripts/i386-exec --mode")
    set(i386_mode ${SE_I386_MODE})
    if(NOT i386_mode)
      execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/i386-exec --mode
                      OUTPUT_VARIABLE i386_mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
    set(SE_WINE_ENV "WINEPREFIX=${prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    if(i386_mode STREQUAL "emulated")
      find_program(SE_HOST_CC NAMES cc gcc REQUIRED)
      set(preload_source ${PROJECT_SOURCE_DIR}/scripts/wine-preload/mmap_noreplace.c)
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
      add_test(NAME wine.start COMMAND sh -c "${start}")
    else()
      # The persistent server first: started after wineboot it would find
      # wineboot's own server still up and not stay.
      add_test(NAME wine.start COMMAND sh -c "mkdir -p '${prefix}'; wineserver -p >/dev/null 2>&1; wineboot --init >/dev/null 2>&1; true")
    endif()
    add_test(NAME wine.stop COMMAND sh -c "wineserver -k; true")
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${SE_WINE_ENV}" LABELS wine)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${SE_WINE_ENV}" LABELS wine)
  endblock()
endif()

# se_wine_test(<test>)
# A win32 test program runs under wine: in the fixture, with its environment,
# labelled `wine`. Tests of other builds are left as they are.
function(se_wine_test name)
  if(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
    set_property(TEST ${name} APPEND PROPERTY LABELS wine)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${SE_WINE_ENV}")
  endif()
endfunction()
