/* What the TwoModules test library says it is. Macros only, in C, so that its
   version resource is made from these same texts. */
#pragma once

#include "se_sdk/VersionText.h"

#define TWOMODULES_NAME "TwoModules"
#define TWOMODULES_MAKER "testbench"
#define TWOMODULES_VERSION_MAJOR 1
#define TWOMODULES_VERSION_MINOR 0
#define TWOMODULES_VERSION_PATCH 0
#define TWOMODULES_VERSION \
    SE_VERSION_TEXT(TWOMODULES_VERSION_MAJOR) "." SE_VERSION_TEXT(TWOMODULES_VERSION_MINOR) "." \
        SE_VERSION_TEXT(TWOMODULES_VERSION_PATCH)
#define TWOMODULES_DESCRIPTION "two modules in one library"
#define TWOMODULES_ID TWOMODULES_MAKER " " TWOMODULES_NAME
#define TWOMODULES_RIGHTS "(c) " TWOMODULES_MAKER ". Test module."
#define TWOMODULES_ABOUT TWOMODULES_NAME " v" TWOMODULES_VERSION "\n" TWOMODULES_RIGHTS
