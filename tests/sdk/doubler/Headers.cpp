// Every header the SDK installs for a generation-1 module, each reachable
// through se_add_module alone.
#include "se_sdk/EventCodes.h"
#include "se_sdk/FrameAssert.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinBinding.h"
#include "se_sdk/PinCodes.h"
#include "se_sdk/SEModule_base.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"
#include "se_sdk/VersionText.h"
