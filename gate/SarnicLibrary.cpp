// Sarnic's library holds one module, the gate, at index 0; the frame's
// exports describe and create it from here. The library carries no
// "SE_MODULE" marker.
#include <cstdint>
#include <new>

#include "gate/GateModule.h"
#include "gate/Identity.h"
#include "se_sdk2/ModuleLibrary2.h"

namespace {

const char kName[] = SARNIC_NAME;
const char kId[] = SARNIC_ID;
const char kAbout[] = SARNIC_ABOUT;

}  // namespace

namespace se_sdk2 {

bool DescribeModule(std::int32_t index, ModuleInfo* info) {
    if (index != 0) return false;
    info->name = kName;
    info->id = kId;
    info->about = kAbout;
    return true;
}

SEModule_base2* CreateModule(std::int32_t index, HostCallback hostCallback, HostWord hostData) {
    if (index != 0) return nullptr;
    return new (std::nothrow) gate::GateModule(hostCallback, hostData);
}

}  // namespace se_sdk2
