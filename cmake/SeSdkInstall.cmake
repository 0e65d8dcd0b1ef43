# `cmake --install` puts the module SDK beside the plug-ins: the sources of
# both frames (their headers included), the plug-in runtime, the host
# library, the LV2 wrapper and bundle writer, each folder with the
# CMakeLists.txt that builds it here; the CMake files that se_add_module
# needs; the mingw-w64 toolchain file; and the package (se_sdkConfig.cmake
# with its version file). Sources rather than built libraries: a module's
# build compiles them with its own toolchain, native or mingw-w64 i686.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

foreach(dir SE_SDK_INSTALL_DIR SE_SDK_PACKAGE_INSTALL_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix: the package finds the SDK from itself")
  endif()
endforeach()

set(source_pattern PATTERN "*.h" PATTERN "*.cpp" PATTERN "*.rc" PATTERN "*.cmake" PATTERN "CMakeLists.txt")
# validate/ and tools/modhost/ make modhost.exe in a module's Windows build,
# which validates the DLL with it under wine.
foreach(folder se_sdk se_sdk2 host lv2 sdk validate tools/modhost)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${SE_SDK_INSTALL_DIR}/${folder}
          FILES_MATCHING ${source_pattern})
endforeach()
# The generation-2 frame under its first names, for sources written then;
# se_add_module puts them on a generation-2 module's include path (gate_frame).
install(FILES ${PROJECT_SOURCE_DIR}/gate/SEModule_base2.h ${PROJECT_SOURCE_DIR}/gate/ModuleRecord2.h
        DESTINATION ${SE_SDK_INSTALL_DIR}/gate)
# What the win32 tests under wine need to know and build of this machine.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/i386-exec DESTINATION ${SE_SDK_INSTALL_DIR}/scripts)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/wine-preload/mmap_noreplace.c
        DESTINATION ${SE_SDK_INSTALL_DIR}/scripts/wine-preload)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/SdkSources.cmake DESTINATION ${SE_SDK_INSTALL_DIR}
        RENAME CMakeLists.txt)

file(RELATIVE_PATH SE_SDK_CONFIG_TO_PREFIX "/prefix/${SE_SDK_PACKAGE_INSTALL_DIR}" /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/se_sdkConfig.cmake.in
               ${CMAKE_BINARY_DIR}/se_sdk/se_sdkConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/se_sdk/se_sdkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/se_sdk/se_sdkConfig.cmake
              ${CMAKE_BINARY_DIR}/se_sdk/se_sdkConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SeAddModule.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SeTargets.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SeInstallDirs.cmake
              ${PROJECT_SOURCE_DIR}/cmake/CheckPeImage.cmake
              ${PROJECT_SOURCE_DIR}/cmake/WineTests.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SeHeaderOnly.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
              # run by SE_SYSTEM_PYTHON, so not executable itself
              ${PROJECT_SOURCE_DIR}/cmake/CheckVersionResource.py
        DESTINATION ${SE_SDK_PACKAGE_INSTALL_DIR})
