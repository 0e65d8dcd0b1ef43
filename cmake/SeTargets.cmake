# Helpers shared by every folder: sanitizers, plug-in libraries and tests.

set(SE_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")
option(SE_FUZZ "Build the libFuzzer targets (clang) instead of the tests" OFF)
set(SE_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
# Debian's Python, with the packages scripts/bootstrap installs for it.
set(SE_SYSTEM_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the pefile module")
# The most a plug-in DLL may weigh; hosts load many plug-ins.
set(SE_PLUGIN_MAX_BYTES 65536)
set(SE_IS_WIN32 OFF)
if(WIN32)
  set(SE_IS_WIN32 ON)
endif()

macro(se_enable_sanitizers)
  if(SE_SANITIZE)
    add_compile_options(-fsanitize=${SE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${SE_SANITIZE})
  endif()
  if(SE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endmacro()

# se_headers(<target> <INTERFACE|PUBLIC|PRIVATE> <path>...)
# The project's headers a target offers to itself and to what links it: each
# path (a header or a folder, relative to the project root) is linked into a
# folder of the target's own in the build tree, which becomes the target's
# include directory. There is no include directory common to all, so code
# that includes a header none of its targets offers fails to build: the
# build, not a convention, keeps the dependencies running one way.
function(se_headers target scope)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${dir}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${dir}/${path})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${dir}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# The warnings of our own code. In this tree they are errors; a module built
# against the installed SDK gets them as warnings unless its developer asks
# for errors (-DSE_WARNINGS_AS_ERRORS=ON).
option(SE_WARNINGS_AS_ERRORS "Make the warnings of module code errors" OFF)
set(SE_WARNING_OPTIONS -Wall -Wextra)
if(SE_WARNINGS_AS_ERRORS)
  list(APPEND SE_WARNING_OPTIONS -Werror)
endif()

# se_plugin_code(<target>)
# The one place that says how code that ends up in a plug-in is compiled:
# the frames, a module's sources and the static libraries it links, in every
# form of the module (the plug-in, its LV2 library, its DLL).
#
# Without exceptions and without run-time type information, so the plug-in
# needs no C++ runtime library. Type information is turned off for whatever
# links the target too: a class derived from a frame class elsewhere (a
# test's probe) would otherwise name the base's type information, which is
# never emitted.
#
# Optimised at -O2 rather than -O3: the hot loops are unrolled by hand, and
# -O3's further unrolling and cloning only grows the plug-in (measured: the
# same speed, a third more code). It follows the build type's own -O3 on
# the command line, and the last -O wins.
#
# With SE_WARNING_OPTIONS, unless the folder already gives them to every
# target (this tree does).
function(se_plugin_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-asynchronous-unwind-tables
                                   $<$<CONFIG:Release>:-O2> PUBLIC -fno-rtti)
  get_directory_property(folder_options COMPILE_OPTIONS)
  foreach(option IN LISTS SE_WARNING_OPTIONS)
    if(NOT option IN_LIST folder_options)
      target_compile_options(${target} PRIVATE ${option})
    endif()
  endforeach()
endfunction()

# se_export_only(<target> <symbol>...)
# A Linux shared library that exports the named symbols and nothing else
# (a version script), with every reference resolved when it is linked.
function(se_export_only target)
  set(ver ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
  set(text "{\n  global:\n")
  foreach(symbol IN LISTS ARGN)
    string(APPEND text "    ${symbol};\n")
  endforeach()
  string(APPEND text "  local: *;\n};\n")
  file(WRITE ${ver} "${text}")
  target_link_options(${target} PRIVATE -Wl,--version-script=${ver})
  # clang leaves the sanitizer runtime to the executable that loads the library.
  if(NOT (SE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ver})
endfunction()

# se_add_test(<name> SOURCES <files> LIBS <libs> [PLUGINS <targets>] [LABELS <labels>])
# One GoogleTest program registered as one test.
function(se_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS;PLUGINS;LABELS")
  add_executable(${name} ${ARG_SOURCES})
  # Tests sit on top of everything: they may include any header of the tree.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gtest)
  if(ARG_PLUGINS)
    add_dependencies(${name} ${ARG_PLUGINS})
  endif()
  # Tests run from the build folder, where plugins/ lies.
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  se_wine_test(${name} ${ARG_PLUGINS})
endfunction()
