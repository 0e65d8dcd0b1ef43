/* What the TwoModules test library's modules say they are; TwoModules.profile
   gives its version resource the same texts. */
#pragma once

#include "se_sdk/VersionText.h"

#define TWOMODULES_MAKER "testbench"
#define TWOMODULES_VERSION_MAJOR 1
#define TWOMODULES_VERSION_MINOR 0
#define TWOMODULES_VERSION_PATCH 0
#define TWOMODULES_VERSION \
    SE_VERSION_TEXT(TWOMODULES_VERSION_MAJOR) "." SE_VERSION_TEXT(TWOMODULES_VERSION_MINOR) "." \
        SE_VERSION_TEXT(TWOMODULES_VERSION_PATCH)
#define TWOMODULES_RIGHTS "(c) " TWOMODULES_MAKER ". Test module."
/* Each module's about text begins with its own name; the library's version
   resource names the library (version.product in TwoModules.profile). */
#define TWOMODULES_ABOUT(name) name " v" TWOMODULES_VERSION "\n" TWOMODULES_RIGHTS
