/* What the EveryPin1 test library says it is. Macros only, in C, so that its
   version resource is made from these same texts. */
#pragma once

#include "se_sdk/VersionText.h"

#define EVERYPIN1_NAME "EveryPin1"
#define EVERYPIN1_MAKER "testbench"
#define EVERYPIN1_VERSION_MAJOR 1
#define EVERYPIN1_VERSION_MINOR 0
#define EVERYPIN1_VERSION_PATCH 0
#define EVERYPIN1_VERSION \
    SE_VERSION_TEXT(EVERYPIN1_VERSION_MAJOR) "." SE_VERSION_TEXT(EVERYPIN1_VERSION_MINOR) "." \
        SE_VERSION_TEXT(EVERYPIN1_VERSION_PATCH)
#define EVERYPIN1_DESCRIPTION "every datatype on the generation-1 frame"
#define EVERYPIN1_ID EVERYPIN1_MAKER " " EVERYPIN1_NAME
#define EVERYPIN1_RIGHTS "(c) " EVERYPIN1_MAKER ". Test module."
#define EVERYPIN1_ABOUT EVERYPIN1_NAME " v" EVERYPIN1_VERSION "\n" EVERYPIN1_RIGHTS
