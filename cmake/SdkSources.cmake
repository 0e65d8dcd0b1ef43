# The installed SDK's sources, compiled in a module's own build with that
# build's toolchain (native Linux, or mingw-w64 for the Windows DLL), so one
# install serves every target. Installed as <SDK>/CMakeLists.txt; the package
# configuration (se_sdkConfig.cmake) adds it. The folders are this project's
# own, with the CMakeLists.txt that builds them here.
project(se_sdk_sources LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_subdirectory(se_sdk)
add_subdirectory(se_sdk2)
add_subdirectory(host)
add_subdirectory(sdk)
# The LV2 wrapper and bundle writer, and so se_add_lv2_bundle, where the
# bundles are built (lv2/CMakeLists.txt says where).
add_subdirectory(lv2 ${CMAKE_BINARY_DIR}/se_sdk-lv2)
