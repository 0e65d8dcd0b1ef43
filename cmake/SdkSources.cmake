# The installed SDK's sources, compiled in a module's own build with that
# build's toolchain (native Linux, or mingw-w64 for the Windows DLL), so one
# install serves every target. Installed as <SDK>/CMakeLists.txt; the package
# configuration (se_sdkConfig.cmake) adds it. The folders are this project's
# own, with the CMakeLists.txt that builds them here.
project(se_sdk_sources LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(WIN32)
  include(SeHeaderOnly)  # CLI11 and nlohmann json, for modhost.exe and the profile reader
endif()
add_subdirectory(se_sdk)
add_subdirectory(se_sdk2)
add_subdirectory(host)
add_subdirectory(sdk)
# The LV2 wrapper and bundle writer, and so se_add_lv2_bundle, where the
# bundles are built (lv2/CMakeLists.txt says where).
add_subdirectory(lv2 ${CMAKE_BINARY_DIR}/se_sdk-lv2)
# modhost.exe, which validates each module's DLL under wine, where no other
# is given (SE_MODHOST_EXE: a modhost.exe of a release, say).
set(SE_MODHOST_EXE "" CACHE FILEPATH "A modhost.exe to validate the DLLs with; empty: build it")
if(WIN32 AND NOT SE_MODHOST_EXE)
  add_subdirectory(validate)
  add_subdirectory(tools/modhost)
endif()
