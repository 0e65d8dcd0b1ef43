// Every header the SDK installs for a generation-2 module, each reachable
// through se_add_module alone; and the about text, made with the version
// text the SDK offers.
#include "gate/ModuleRecord2.h"
#include "gate/SEModule_base2.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinBinding.h"
#include "se_sdk/PinCodes.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/VersionText.h"
#include "se_sdk2/ModuleLibrary2.h"
#include "se_sdk2/ModuleRecord2.h"
#include "se_sdk2/SEModule_base2.h"

#include "Halver.h"

#define HALVER_MAJOR 0
#define HALVER_MINOR 1

// The about text begins with the name and version, as the DLL's version
// resource check reads it.
const char kHalverAbout[] = "Halver v" SE_VERSION_TEXT(HALVER_MAJOR) "." SE_VERSION_TEXT(
    HALVER_MINOR) "\n(c) sdk-test. All rights reserved.";
