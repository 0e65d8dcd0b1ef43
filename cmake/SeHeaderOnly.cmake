# CLI11 and nlohmann json for the Windows cross build. Both are header-only,
# and Debian installs them for the build machine alone: the cross build
# takes their headers from a folder that holds those two and nothing else,
# never the whole of /usr/include, as the targets their own CMake packages
# name (CLI11::CLI11, nlohmann_json::nlohmann_json). Other builds find those
# packages themselves.
if(SE_IS_WIN32 AND CMAKE_CROSSCOMPILING)
  find_path(SE_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(SE_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  block()
    set(folder ${CMAKE_BINARY_DIR}/include/header-only)
    file(MAKE_DIRECTORY ${folder})
    set(targets CLI11::CLI11 nlohmann_json::nlohmann_json)
    set(dirs CLI nlohmann)
    set(includes SE_CLI11_INCLUDE_DIR SE_JSON_INCLUDE_DIR)
    foreach(target dir include IN ZIP_LISTS targets dirs includes)
      if(NOT ${include})
        continue()
      endif()
      file(REMOVE ${folder}/${dir})
      file(CREATE_LINK ${${include}}/${dir} ${folder}/${dir} SYMBOLIC)
      add_library(${target} INTERFACE IMPORTED GLOBAL)
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder})
    endforeach()
  endblock()
endif()
