// The host's one HostCallback and the map from a module's record address to
// the Instance that owns it, so each call reaches its own instance.
#pragma once

#include "host/CallLog.h"
#include "se_sdk/HostCallback.h"

namespace host {

class Instance;

namespace detail {

void RegisterRecord(void* record, Instance* instance);
void UnregisterRecord(void* record);

// [any thread] The callback handed to every module.
se_sdk::HostWord SE_CDECL HostCallbackEntry(void* record, std::int32_t opcode, std::int32_t index,
                                            se_sdk::HostWord value, void* ptr, float opt) noexcept;

}  // namespace detail
}  // namespace host
