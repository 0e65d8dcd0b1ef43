/*
 * Routes each module's host call to its Instance through one process-wide map from record address
 * to Instance, guarded by a single mutex. RegisterRecord and UnregisterRecord add and remove
 * entries. HostCallbackEntry looks the record up under the lock, then calls the instance's
 * OnHostCall outside it. A call from an unregistered record is logged as an orphan and answered
 * with 0.
 */
#include "host/CallbackRegistry.h"

#include <map>
#include <mutex>

#include "host/Instance.h"
#include "host/Plugin.h"

namespace host {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<void*, Instance*> instances;
    CallLog orphans;
};

Registry& TheRegistry() {
    // Function-local static, so it is built on first use, from whichever thread calls first.
    static Registry registry;
    return registry;
}

}  // namespace

namespace detail {

void RegisterRecord(void* record, Instance* instance) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Registering a record that is already present replaces its instance.
    registry.instances[record] = instance;
}

void UnregisterRecord(void* record) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.instances.erase(record);
}

se_sdk::HostWord SE_CDECL HostCallbackEntry(void* record, std::int32_t opcode, std::int32_t index,
                                            se_sdk::HostWord value, void* ptr, float opt) noexcept {
    try {
        Registry& registry = TheRegistry();
        Instance* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            const auto found = registry.instances.find(record);
            if (found == registry.instances.end()) {
                HostCall call;
                call.opcode = opcode;
                call.index = index;
                call.value = value;
                call.ptr = static_cast<se_sdk::HostWord>(reinterpret_cast<std::uintptr_t>(ptr));
                call.opt = opt;
                registry.orphans.Add(call);
                // Orphans get no sample clock, so their clock field stays 0.
                return 0;
            }
            instance = found->second;
        }
        // One instance is called by one thread at a time, as a host does.
        return instance->OnHostCall(opcode, index, value, ptr, opt);
    } catch (...) {
        // Any exception is turned into a 0 answer, so none leaves the noexcept callback.
        return 0;
    }
}

}  // namespace detail

const CallLog& OrphanCalls() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.orphans;
}

void ClearOrphanCalls() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.orphans.Clear();
}

}  // namespace host
