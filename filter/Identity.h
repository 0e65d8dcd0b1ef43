/* What Tavrel says it is: its name, maker, version and about text. The
   library's version resource says the same, from the "version" object of
   Tavrel.profile; its test reads the about text back against it. */
#pragma once

#include "se_sdk/VersionText.h"

#define TAVREL_NAME "Tavrel"
#define TAVREL_MAKER "corvick"
#define TAVREL_VERSION_MAJOR 1
#define TAVREL_VERSION_MINOR 1
#define TAVREL_VERSION_PATCH 1
#define TAVREL_VERSION                                                          \
    SE_VERSION_TEXT(TAVREL_VERSION_MAJOR) "." SE_VERSION_TEXT(TAVREL_VERSION_MINOR) "." \
        SE_VERSION_TEXT(TAVREL_VERSION_PATCH)
#define TAVREL_DESCRIPTION "cascaded resonant filter"

#define TAVREL_ID TAVREL_MAKER " " TAVREL_NAME
#define TAVREL_RIGHTS "(c) " TAVREL_MAKER ". All rights reserved."
/* Four lines: the name run together with the version, the notice of
   rights, the maker's web address and e-mail address. */
#define TAVREL_ABOUT                                                        \
    TAVREL_NAME "V" TAVREL_VERSION "\n" TAVREL_RIGHTS "\n" \
                "https://corvick.example.com\n"            \
                "modules@corvick.example.com"
