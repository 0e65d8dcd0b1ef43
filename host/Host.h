// The host emulator: load a plug-in, describe it, drive its instances.
#pragma once

#include "host/CallLog.h"
#include "host/Description.h"
#include "host/EntryCall.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/PluginPath.h"
