/* What the EveryPin2 test library says it is. Macros only, in C, so that its
   version resource is made from these same texts. */
#pragma once

#include "se_sdk/VersionText.h"

#define EVERYPIN2_NAME "EveryPin2"
#define EVERYPIN2_MAKER "testbench"
#define EVERYPIN2_VERSION_MAJOR 1
#define EVERYPIN2_VERSION_MINOR 0
#define EVERYPIN2_VERSION_PATCH 0
#define EVERYPIN2_VERSION \
    SE_VERSION_TEXT(EVERYPIN2_VERSION_MAJOR) "." SE_VERSION_TEXT(EVERYPIN2_VERSION_MINOR) "." \
        SE_VERSION_TEXT(EVERYPIN2_VERSION_PATCH)
#define EVERYPIN2_DESCRIPTION "every datatype on the generation-2 frame"
#define EVERYPIN2_ID EVERYPIN2_MAKER " " EVERYPIN2_NAME
#define EVERYPIN2_RIGHTS "(c) " EVERYPIN2_MAKER ". Test module."
#define EVERYPIN2_ABOUT EVERYPIN2_NAME " v" EVERYPIN2_VERSION "\n" EVERYPIN2_RIGHTS
