/* What Sarnic says it is: its name, maker, version and about text. The
   library's version resource says the same, from the "version" object of
   Sarnic.profile; its test reads the about text back against it. */
#pragma once

#include "se_sdk/VersionText.h"

#define SARNIC_NAME "Sarnic"
#define SARNIC_MAKER "Example Audio Works"
#define SARNIC_VERSION_MAJOR 1
#define SARNIC_VERSION_MINOR 1
#define SARNIC_VERSION_PATCH 0
/* The texts name the version by its first two numbers. */
#define SARNIC_VERSION SE_VERSION_TEXT(SARNIC_VERSION_MAJOR) "." SE_VERSION_TEXT(SARNIC_VERSION_MINOR)
#define SARNIC_DESCRIPTION "threshold gate"

#define SARNIC_ID SARNIC_NAME " " SARNIC_VERSION "+"
#define SARNIC_RIGHTS "Copyright (c) " SARNIC_MAKER ". All rights reserved."
/* Four lines: name and version, the notice of rights, the maker's web
   address and e-mail address. */
#define SARNIC_ABOUT                                                 \
    SARNIC_NAME " v" SARNIC_VERSION "\n" SARNIC_RIGHTS "\n" \
                "https://www.example.com/sarnic\n"          \
                "sarnic@example.com"
