# The plug-ins of the open Linux plug-in standard, one bundle per module
# library, made by se_add_lv2_bundle below. Built on 64-bit Linux where the
# standard's headers and the JSON library are installed (Debian: lv2-dev,
# nlohmann-json3-dev): SE_LV2_BUNDLES says whether they are; elsewhere the
# function does nothing. Included before any module is added; the targets it
# links (lv2_wrapper, lv2_bundle_writer) are made in lv2/CMakeLists.txt.
include_guard(GLOBAL)
# Cached: the function runs in the scope of whoever calls it.
set(SE_LV2_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(SE_LV2_DIR ${CMAKE_BINARY_DIR}/lv2 CACHE INTERNAL "")
set(SE_LV2_BUNDLES OFF CACHE INTERNAL "")
if(NOT SE_IS_WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_path(LV2_INCLUDE_DIR lv2/core/lv2.h)
  find_package(nlohmann_json 3 CONFIG QUIET)
  if(LV2_INCLUDE_DIR AND nlohmann_json_FOUND)
    set(SE_LV2_BUNDLES ON CACHE INTERNAL "")
  else()
    message(STATUS "lv2: the LV2 headers or the JSON library are not installed, bundles not built")
  endif()
endif()

# se_add_lv2_bundle(<module plug-in target> SOURCES ... LIBS ... PROFILES ...
#                   [FOLDER <folder>] [PROFILE_BESIDE])
# <build>/lv2/<target>.lv2/ (or <folder>/<target>.lv2/, for bundles of the
# tests): the wrapper built with the module's own code
# and its profiles' texts, and the .ttl files written from the module
# plug-in's description and those profiles (manifest.ttl, presets.ttl,
# <target>.ttl for module 0 and <target>-<index>.ttl for each further
# module of the library); installed as
# <SE_LV2_INSTALL_DIR>/<target>.lv2/. PROFILE_BESIDE: the profiles are
# also put beside the module plug-in under <build>/plugins/, as
# <target>.profile (several as one JSON array), where hosts find them, and
# installed there; for a module plug-in whose own build does not.
function(se_add_lv2_bundle module)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "PROFILE_BESIDE" "FOLDER" "SOURCES;LIBS;PROFILES")
  if(NOT SE_LV2_BUNDLES)
    return()
  endif()
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${SE_LV2_DIR})
  endif()
  set(bundle ${ARG_FOLDER}/${module}.lv2)
  set(target ${module}_lv2)
  set(profiles "")
  foreach(file IN LISTS ARG_PROFILES)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND profiles ${file})
  endforeach()
  set(embedded ${CMAKE_CURRENT_BINARY_DIR}/${target}_profiles.cpp)
  add_custom_command(
    OUTPUT ${embedded}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${embedded} "-DPROFILES=${profiles}"
            -P ${SE_LV2_SOURCE_DIR}/EmbedProfiles.cmake
    DEPENDS ${profiles} ${SE_LV2_SOURCE_DIR}/EmbedProfiles.cmake
    COMMENT "Building ${module}'s profiles into its LV2 library"
    VERBATIM)
  # The entry is part of each library itself: nothing in it refers to the
  # entry, so an archive member would be left out.
  add_library(${target} MODULE ${SE_LV2_SOURCE_DIR}/Descriptor.cpp ${embedded} ${ARG_SOURCES})
  target_include_directories(${target} SYSTEM PRIVATE ${LV2_INCLUDE_DIR})
  # The emulator's Plugin counts and describes the library's modules.
  target_link_libraries(${target} PRIVATE lv2_wrapper host ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${module}
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${bundle})
  se_export_only(${target} lv2_descriptor)
  add_custom_command(
    OUTPUT ${bundle}/manifest.ttl ${bundle}/${module}.ttl ${bundle}/presets.ttl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND lv2_bundle_writer $<TARGET_FILE:${module}> $<TARGET_FILE_NAME:${target}> ${bundle}
            ${profiles}
    DEPENDS lv2_bundle_writer ${module} ${profiles}
    COMMENT "Describing ${module} in ${bundle}"
    VERBATIM)
  set(outputs ${bundle}/manifest.ttl ${bundle}/${module}.ttl)
  if(profiles AND ARG_PROFILE_BESIDE)
    set(beside ${SE_PLUGIN_DIR}/${module}.profile)
    add_custom_command(
      OUTPUT ${beside}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${beside} "-DPROFILES=${profiles}"
              -P ${SE_LV2_SOURCE_DIR}/ProfileBeside.cmake
      DEPENDS ${profiles} ${SE_LV2_SOURCE_DIR}/ProfileBeside.cmake
      COMMENT "Putting ${module}'s profile beside it"
      VERBATIM)
    list(APPEND outputs ${beside})
    install(FILES ${beside} DESTINATION ${SE_MODULES_INSTALL_DIR})
  endif()
  add_custom_target(${target}_ttl ALL DEPENDS ${outputs})
  add_dependencies(${target} ${target}_ttl)
  # Installed whole: the library (install(TARGETS) leaves no build RPATH in
  # it) and every file the writer makes; a missing one fails the install.
  set(installed ${SE_LV2_INSTALL_DIR}/${module}.lv2)
  install(TARGETS ${target} LIBRARY DESTINATION ${installed})
  install(FILES ${bundle}/manifest.ttl ${bundle}/${module}.ttl ${bundle}/presets.ttl
          DESTINATION ${installed})
  # A library of several modules describes each further one in
  # <target>-<index>.ttl, which only the writer knows the number of.
  install(DIRECTORY ${bundle}/ DESTINATION ${installed} FILES_MATCHING PATTERN "${module}-*.ttl")
endfunction()
