# Where `cmake --install` puts things, relative to CMAKE_INSTALL_PREFIX unless
# given as absolute folders. Every host here and the packaging read these.
include(GNUInstallDirs)

# LV2 bundles go under a literal lib/lv2, not the multiarch library folder:
# that is where lilv and every host look, and where Debian's LV2 packages put
# theirs. For one user: -DSE_LV2_INSTALL_DIR=$HOME/.lv2
set(SE_LV2_INSTALL_DIR lib/lv2 CACHE STRING "Folder of the installed LV2 bundles")

# The modules' Linux builds (Tavrel.so, ...), where modhost finds a plug-in
# given by name; relative to the prefix, so that an installed modhost finds
# the modules installed beside it wherever the prefix lies.
set(SE_MODULES_INSTALL_DIR lib/se-modules CACHE STRING "Folder of the installed module plug-ins")

# The module SDK: its sources, which a module's build compiles with its own
# toolchain (architecture-independent, so under share/), and its CMake
# package where find_package looks.
set(SE_SDK_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/se-sdk CACHE STRING "Folder of the installed module SDK's sources")
set(SE_SDK_PACKAGE_INSTALL_DIR lib/cmake/se_sdk CACHE STRING "Folder of the installed SDK's CMake package")
