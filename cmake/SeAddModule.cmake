# se_add_module(<Name> GENERATION <1|2> SOURCES <files>... PROFILE <files>...
#               [LIBS <libraries>...])
# One module plug-in, in our tree and in a module developer's own folder alike
# (find_package(se_sdk)): plugins/<Name>.so or plugins/<Name>.dll on the
# frame of the given generation, with every entry the host calls and nothing
# else exported, and beside it <Name>.profile, where hosts find the profile
# (several profiles, for a library of several modules, as one array). Then:
#   Linux    the LV2 bundle (se_add_lv2_bundle), where LV2 is built; the test
#            <Name>.samples, which plays one fixed scenario through the
#            plug-in into plugins/<Name>.samples (64-bit builds); and the
#            tests <Name>.validate and <Name>.render through modhost, where
#            one is known (SE_MODHOST).
#   Windows  a version resource made from the first profile's "version"
#            object (its product name version.product where given), and the tests
#            <Name>.pe_image (PE32, exports, allowed imports, at most
#            SE_PLUGIN_MAX_BYTES) and <Name>.version_resource; and
#            <Name>.same_samples under wine, which compares the scenario's
#            samples with those the Linux build's <Name>.samples wrote
#            (plugins/<Name>.samples in SE_REFERENCE_BUILD).
# Nothing runs the module while it is built: a module that crashes fails
# its tests, never the build.
#
# GENERATION 1: the library defines se_sdk::CreateModule and the frame
# exports "main". GENERATION 2: the library defines se_sdk2::DescribeModule
# and se_sdk2::CreateModule (se_sdk2/ModuleLibrary2.h), or exports
# getModuleProperties and makeModule itself, in SOURCES or in a static
# library of LIBS.
#
# SOURCES are compiled once, into the object library <Name>_code, for every
# form of the module (the plug-in, its LV2 library, the DLL of a Windows
# build), with the plug-in flags (se_plugin_code), the headers the SDK
# installs for modules of the generation, and the include directories,
# definitions and options set on the target <Name> itself
# (target_include_directories(<Name> PRIVATE ...) and so on, before or after
# this call).
#
# LIBS are linked into the plug-in. A static or object library built here
# gets the plug-in flags (no exceptions, no run-time type information), as
# the plug-in links no C++ runtime library, and the headers the SDK installs
# for modules; a shared library is refused.
#
# Every mistake ends at configure time in a message that names it, where it
# can be seen there.
include_guard(GLOBAL)

# The SDK's own files: this tree, or the installed SDK's (se_sdkConfig.cmake
# sets it before including this file).
if(NOT DEFINED SE_SDK_SOURCE_DIR)
  set(SE_SDK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()
set(SE_SDK_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Where the Windows build finds the Linux build's samples of the same module
# (plugins/<Name>.samples, which that build's test <Name>.samples writes).
set(SE_REFERENCE_BUILD "" CACHE PATH "The Linux build of the same modules, for the DLLs' same_samples tests")

function(se_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "GENERATION" "SOURCES;PROFILE;LIBS")
  set(where "se_add_module(${name})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${where}: unknown arguments: ${ARG_UNPARSED_ARGUMENTS} "
                        "(expected GENERATION, SOURCES, PROFILE, LIBS)")
  endif()
  if(NOT ARG_GENERATION MATCHES "^[12]$")
    message(FATAL_ERROR "${where}: GENERATION is '${ARG_GENERATION}'; it must be 1 (the frame "
                        "of se_sdk/SEModule_base.h, export main) or 2 (the frame of "
                        "se_sdk2/SEModule_base2.h, exports getModuleProperties and makeModule)")
  endif()
  if(NOT ARG_SOURCES AND NOT ARG_LIBS)
    message(FATAL_ERROR "${where}: no SOURCES and no LIBS: nothing holds the module's code")
  endif()
  if(NOT ARG_PROFILE)
    message(FATAL_ERROR "${where}: no PROFILE: give the module's profile file "
                        "(<Name>.profile, JSON, with at least \"module\": its identifier)")
  endif()

  set(profiles)
  foreach(profile IN LISTS ARG_PROFILE)
    get_filename_component(profile ${profile} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    se_read_profile(${profile} "${where}")
    list(APPEND profiles ${profile})
  endforeach()
  # A changed profile changes the version resource and the copy: configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${profiles})

  # The frame linked into every form, and the headers the SDK installs for a
  # module of the generation: the frame's, the version text's and, for
  # generation 2, the frame under its first names (gate/).
  if(ARG_GENERATION EQUAL 1)
    set(frame se_sdk_entry)
    set(headers se_sdk se_version_text)
    set(exports main=PluginMain)
    set(without_text "")
  else()
    set(frame se_sdk2_exports)
    set(headers se_sdk2 gate_frame se_version_text)
    set(exports getModuleProperties makeModule)
    # The generation-2 library carries no generation-1 marker.
    set(without_text SE_MODULE)
  endif()
  set(public_names ${exports})
  list(TRANSFORM public_names REPLACE "=.*" "")

  foreach(lib IN LISTS ARG_LIBS)
    se_plugin_library(${lib} "${where}" "${headers}")
  endforeach()

  add_library(${name} MODULE)
  set(code "")
  if(ARG_SOURCES)
    set(code ${name}_code)
    add_library(${code} OBJECT ${ARG_SOURCES})
    se_plugin_code(${code})
    target_link_libraries(${code} PRIVATE ${headers} ${ARG_LIBS})
    target_include_directories(${code} PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${code} PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_compile_options(${code} PRIVATE $<TARGET_PROPERTY:${name},COMPILE_OPTIONS>)
  endif()
  se_module_links(linked ${ARG_GENERATION} ${frame} ${ARG_LIBS})
  # Linked as C: the few C++ runtime pieces the plug-in needs are its own
  # (se_plugin_runtime), on the C library.
  target_link_libraries(${name} PRIVATE ${code} ${linked} se_plugin_runtime)
  # CMake would still name the C++ runtime on a C link of C++ objects; a
  # plug-in that reached for it must fail to link instead. (Only mixed-language
  # links read this, so the folder's other targets are unaffected.)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "" PARENT_SCOPE)
  set_target_properties(${name} PROPERTIES
    LINKER_LANGUAGE C
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${SE_PLUGIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${SE_PLUGIN_DIR})
  if(ARG_GENERATION EQUAL 2)
    # Nothing refers to the exports: the linker is asked for them, so that it
    # takes the frame's unless the library's own code defines them.
    foreach(export IN LISTS public_names)
      if(SE_IS_WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_link_options(${name} PRIVATE -Wl,--undefined=_${export})
      else()
        target_link_options(${name} PRIVATE -Wl,--undefined=${export})
      endif()
    endforeach()
  endif()

  # Hosts find the profile beside the library, named after it.
  list(GET profiles 0 first_profile)
  list(LENGTH profiles profile_count)
  if(profile_count EQUAL 1)
    file(READ ${first_profile} beside)
  else()
    set(beside "[\n")
    foreach(profile IN LISTS profiles)
      file(READ ${profile} text)
      string(STRIP "${text}" text)
      if(NOT beside STREQUAL "[\n")
        string(APPEND beside ",\n")
      endif()
      string(APPEND beside "${text}")
    endforeach()
    string(APPEND beside "\n]\n")
  endif()
  se_write_if_changed(${SE_PLUGIN_DIR}/${name}.profile "${beside}")

  if(SE_IS_WIN32)
    se_module_windows_image(${name} ${first_profile} "${exports}" "${without_text}")
  else()
    se_export_only(${name} ${public_names})
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    # Installed from 64-bit builds only, as the LV2 bundles are: an i386
    # build is there to test the exact 32-bit layout.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      install(TARGETS ${name} LIBRARY DESTINATION ${SE_MODULES_INSTALL_DIR})
      install(FILES ${SE_PLUGIN_DIR}/${name}.profile DESTINATION ${SE_MODULES_INSTALL_DIR})
    endif()
    if(COMMAND se_add_lv2_bundle)
      # The bundle's library is the wrapper linked with the module's own
      # code, the same objects as the plug-in's, the frame's entries included.
      block()
        # se_add_lv2_bundle finds the wrapper's sources under the project's
        # root, which for an installed SDK is the SDK's.
        set(PROJECT_SOURCE_DIR ${SE_SDK_SOURCE_DIR})
        se_add_lv2_bundle(${name}
          SOURCES ${SE_SDK_SOURCE_DIR}/lv2/Generation${ARG_GENERATION}Entries.cpp
          LIBS ${code} ${linked}
          PROFILES ${profiles})
      endblock()
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY SE_HOST_TESTED_MODULES ${name})
  if(SE_IS_WIN32)
    # Its modhost tests run under wine (se_add_module_host_tests).
    set_property(GLOBAL APPEND PROPERTY SE_WINE_NEEDED_TARGETS ${name})
  endif()
  se_module_same_samples(${name})
endfunction()

# se_module_links(<variable> <generation> <frame> <libs>...)
# What a form of the module links, in order. Generation 2: the exports come
# from the frame's archive only when nothing before it defines them, so a
# static library of LIBS that defines them comes first; a frame's export
# that is taken calls DescribeModule and CreateModule, which such a library
# may define too: the linker searches the libraries and the frame again
# (a group) until nothing more is found.
function(se_module_links variable generation frame)
  set(libs ${ARGN})
  if(generation EQUAL 2)
    set(group "")
    set(before "")
    set(after "")
    foreach(lib IN LISTS libs)
      set(type "")
      if(TARGET ${lib})
        get_target_property(type ${lib} TYPE)
      endif()
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND group ${lib})
      elseif(type MATCHES "OBJECT_LIBRARY|INTERFACE_LIBRARY")
        list(APPEND before ${lib})
      else()
        list(APPEND after ${lib})  # a system library by name
      endif()
    endforeach()
    list(APPEND group ${frame})
    list(JOIN group "," group)
    set(libs ${before} "$<LINK_GROUP:RESCAN,${group}>" ${after})
  else()
    set(libs ${frame} ${libs})
  endif()
  set(${variable} ${libs} PARENT_SCOPE)
endfunction()

# se_module_same_samples(<name>)
# The 64-bit Linux build's test <Name>.samples writes plugins/<Name>.samples,
# one fixed scenario played through the module (sdk/SameSamples.cpp): a
# test, so that a module that crashes fails it, named, and never the build.
# The Windows build's test <Name>.same_samples plays it through the DLL under
# wine and compares bit for bit with SE_REFERENCE_BUILD's file, which the
# Linux build's tests must have written first (skipped, saying so, without
# one).
function(se_module_same_samples name)
  if(NOT TARGET se_same_samples)
    return()
  endif()
  set(file ${name}.samples)
  if(NOT CMAKE_CROSSCOMPILING AND NOT SE_IS_WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_test(NAME ${name}.samples
             COMMAND se_same_samples write $<TARGET_FILE:${name}> ${SE_PLUGIN_DIR}/${file})
    set_tests_properties(${name}.samples PROPERTIES LABELS module)
  elseif(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
    if(SE_REFERENCE_BUILD)
      # The Linux build writes the samples in its own folder of plug-ins,
      # the same place under its build folder as this build's.
      file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${SE_PLUGIN_DIR})
      add_test(NAME ${name}.same_samples
               COMMAND se_same_samples compare $<TARGET_FILE:${name}>
                       ${SE_REFERENCE_BUILD}/${folder}/${file})
      # Under wine as the other win32 tests (cmake/WineTests.cmake).
      set_tests_properties(${name}.same_samples PROPERTIES LABELS wine FIXTURES_REQUIRED wine
                                                           ENVIRONMENT "${SE_WINE_ENV}")
      set_property(GLOBAL APPEND PROPERTY SE_WINE_NEEDED_TARGETS se_same_samples ${name})
    else()
      add_test(NAME ${name}.same_samples
               COMMAND sh -c "echo 'NOTICE: SE_REFERENCE_BUILD names no Linux build of ${name}: its samples are not compared'; exit 77")
    endif()
    set_tests_properties(${name}.same_samples PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# The modhost tests of every module, added once the whole project is read,
# when it is known whether this project builds modhost itself: the installed
# SDK names its own (SE_MODHOST), our tree uses the one it builds.
function(se_add_module_host_tests)
  get_property(modules GLOBAL PROPERTY SE_HOST_TESTED_MODULES)
  if(SE_IS_WIN32)
    # The DLL itself, through modhost.exe under wine: the one given
    # (SE_MODHOST_EXE), or the one built here or from the installed SDK.
    if(SE_MODHOST_EXE)
      set(modhost ${CMAKE_CROSSCOMPILING_EMULATOR} ${SE_MODHOST_EXE})
    elseif(TARGET modhost_windows)
      set(modhost modhost_windows)  # ctest runs a target under the emulator, wine
    endif()
  else()
    set(modhost ${SE_MODHOST})
    if(NOT modhost AND TARGET modhost)
      set(modhost $<TARGET_FILE:modhost>)
    endif()
  endif()
  if(NOT modhost OR NOT modules)
    return()
  endif()
  foreach(name IN LISTS modules)
    # The quickest full pass, with a seed that replays it.
    add_test(NAME ${name}.validate
             COMMAND ${modhost} validate $<TARGET_FILE:${name}> --strictness 1 --seed 1 --quiet)
    # One second at the pins' defaults, into the build folder.
    add_test(NAME ${name}.render
             COMMAND ${modhost} render $<TARGET_FILE:${name}> --duration 1s
                     -o ${CMAKE_BINARY_DIR}/${name}.render.wav)
    set_tests_properties(${name}.validate ${name}.render PROPERTIES LABELS module)
    if(SE_IS_WIN32)
      set_property(TEST ${name}.validate ${name}.render APPEND PROPERTY LABELS wine)
      set_tests_properties(${name}.validate ${name}.render PROPERTIES
                           FIXTURES_REQUIRED wine ENVIRONMENT "${SE_WINE_ENV}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL se_add_module_host_tests)

# se_write_if_changed(<file> <text>)
# Writes the file only when its text changes, so what depends on it is not
# made again for nothing.
function(se_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# se_read_profile(<file> <context>)
# Fails, naming the file and the key, unless the file is a JSON object with
# a text "module"; and, where given, a "version" object of texts with a
# "version" of the form MAJOR.MINOR[.PATCH]. The profile's other keys are
# checked where they are read (the LV2 bundle writer, modhost, the validator).
function(se_read_profile file context)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${context}: the profile ${file} does not exist")
  endif()
  file(READ ${file} text)
  string(JSON type ERROR_VARIABLE error TYPE "${text}")
  if(error)
    message(FATAL_ERROR "${context}: ${file} is not JSON: ${error}")
  endif()
  if(NOT type STREQUAL "OBJECT")
    message(FATAL_ERROR "${context}: ${file} holds a ${type}; a profile is one JSON object")
  endif()
  string(JSON type ERROR_VARIABLE error TYPE "${text}" module)
  if(error OR NOT type STREQUAL "STRING")
    message(FATAL_ERROR "${context}: ${file}: \"module\" must be a text, the module's identifier "
                        "as its description gives it")
  endif()
  string(JSON type ERROR_VARIABLE error TYPE "${text}" version)
  if(error)
    return()  # no version object: not needed where no version resource is made
  endif()
  if(NOT type STREQUAL "OBJECT")
    message(FATAL_ERROR "${context}: ${file}: \"version\" must be an object of texts")
  endif()
  string(JSON count LENGTH "${text}" version)
  set(keys name maker version description rights product)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON key MEMBER "${text}" version ${i})
      if(NOT key IN_LIST keys)
        message(FATAL_ERROR "${context}: ${file}: version.${key} is not a key of the version "
                            "object (${keys})")
      endif()
      string(JSON type TYPE "${text}" version ${key})
      if(NOT type STREQUAL "STRING")
        message(FATAL_ERROR "${context}: ${file}: version.${key} must be a text")
      endif()
    endforeach()
  endif()
  string(JSON number ERROR_VARIABLE error GET "${text}" version version)
  if(NOT error AND NOT number MATCHES "^[0-9]+[.][0-9]+([.][0-9]+)?$")
    message(FATAL_ERROR "${context}: ${file}: version.version is '${number}'; it must be "
                        "MAJOR.MINOR or MAJOR.MINOR.PATCH")
  endif()
endfunction()

# se_plugin_library(<lib> <context> <headers>)
# A library linked into a plug-in: one built here gets the plug-in flags, or
# its objects would name the C++ runtime's exception support, which the
# plug-in does not link (the link would end in an undefined
# __gxx_personality_v0), and the include directories of <headers>, the
# targets that offer the SDK's headers for the module's generation; a
# shared library is refused.
function(se_plugin_library lib context headers)
  if(NOT TARGET ${lib})
    return()  # a system library by name (m, ...): the C library's kin
  endif()
  get_target_property(type ${lib} TYPE)
  get_target_property(imported ${lib} IMPORTED)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    message(FATAL_ERROR "${context}: LIBS ${lib} is a shared library; a plug-in is one library "
                        "that a host loads alone: make ${lib} STATIC")
  endif()
  if(imported)
    if(type STREQUAL "STATIC_LIBRARY")
      message(WARNING "${context}: LIBS ${lib} is a prebuilt static library; unless it was "
                      "built with -fno-exceptions -fno-rtti the plug-in will not link "
                      "(undefined __gxx_personality_v0 or typeinfo)")
    endif()
    return()
  endif()
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    get_target_property(options ${lib} COMPILE_OPTIONS)
    if(NOT "-fno-exceptions" IN_LIST options)
      se_plugin_code(${lib})
    endif()
    # As include directories only: the library's own link interface, however
    # its developer wrote it, stays theirs.
    foreach(target IN LISTS headers)
      target_include_directories(${lib} PRIVATE
                                 $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
  endif()
endfunction()

# se_module_windows_image(<name> <profile> <exports> <text that must not appear>)
# The DLL's module-definition file, its version resource from the profile's
# "version" object, and the tests that read both back. The resource's
# product name is version.product where given (a library of several modules
# named after itself), else version.name; the first module's about text
# begins with version.name either way.
function(se_module_windows_image name profile exports without_text)
  set(where "se_add_module(${name})")
  # No symbols, and no time stamp: two builds of one commit give one image.
  target_link_options(${name} PRIVATE -s -Wl,--no-insert-timestamp)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set(def_text "LIBRARY ${name}\nEXPORTS\n")
  foreach(entry IN LISTS exports)
    string(APPEND def_text "    ${entry}\n")
  endforeach()
  se_write_if_changed(${def} "${def_text}")

  file(READ ${profile} text)
  string(JSON module GET "${text}" module)
  string(STRIP "${module}" module)
  string(JSON ignored ERROR_VARIABLE error GET "${text}" version)
  if(error)
    message(FATAL_ERROR "${where}: ${profile} has no \"version\" object, which the Windows DLL's "
                        "version resource is made from: give name, maker, version, description "
                        "and rights")
  endif()
  foreach(key name maker version description rights)
    string(JSON value ERROR_VARIABLE error GET "${text}" version ${key})
    if(error OR value STREQUAL "")
      message(FATAL_ERROR "${where}: ${profile}: version.${key} is missing or empty; the "
                          "Windows DLL's version resource needs it")
    endif()
    set(v_${key} "${value}")
  endforeach()
  string(REGEX MATCH "^([0-9]+)[.]([0-9]+)([.]([0-9]+))?$" ignored "${v_version}")
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  set(patch 0)
  if(CMAKE_MATCH_4)
    set(patch ${CMAKE_MATCH_4})
  endif()

  string(JSON product ERROR_VARIABLE error GET "${text}" version product)
  if(error OR product STREQUAL "")
    set(product "${v_name}")
  endif()

  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set(texts PRODUCT "${product}" MAKER "${v_maker}" VERSION "${v_version}"
            DESCRIPTION "${v_description}" ID "${module}" RIGHTS "${v_rights}"
            FILE "${name}.dll")
  set(rc_text "")
  while(texts)
    list(POP_FRONT texts field value)
    if(NOT value MATCHES "^[ -~]*$")
      message(FATAL_ERROR "${where}: ${profile}: the text '${value}' of the version resource "
                          "must be printable ASCII")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND rc_text "#define SE_RC_${field} \"${value}\"\n")
  endwhile()
  string(APPEND rc_text "#define SE_RC_VERSION_MAJOR ${major}\n"
                        "#define SE_RC_VERSION_MINOR ${minor}\n"
                        "#define SE_RC_VERSION_PATCH ${patch}\n"
                        "#include \"${SE_SDK_SOURCE_DIR}/se_sdk/VersionInfo.rc\"\n")
  se_write_if_changed(${rc} "${rc_text}")
  target_sources(${name} PRIVATE ${def} ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
               ${SE_SDK_SOURCE_DIR}/se_sdk/VersionInfo.rc)

  set(public_names ${exports})
  list(TRANSFORM public_names REPLACE "=.*" "")
  find_program(SE_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump objdump)
  add_test(NAME ${name}.version_resource
           COMMAND ${SE_SYSTEM_PYTHON} ${SE_SDK_CMAKE_DIR}/CheckVersionResource.py
                   $<TARGET_FILE:${name}> "${product}" "${v_name}")
  add_test(NAME ${name}.pe_image
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${SE_OBJDUMP} -DIMAGE=$<TARGET_FILE:${name}>
                   "-DEXPORTS=${public_names}" "-DNO_TEXT=${without_text}"
                   -DMAX_BYTES=${SE_PLUGIN_MAX_BYTES}
                   -P ${SE_SDK_CMAKE_DIR}/CheckPeImage.cmake)
endfunction()
