// The emulator's record of HostCallback calls from records no live instance
// owns (a module calling back after its close, or a test's raw entry call).
#include <mutex>

#include "host/Plugin.h"
#include "host/RecordRegistry.h"

namespace host {
namespace {

struct OrphanLog {
    std::mutex mutex;
    CallLog calls;
};

OrphanLog& TheLog() {
    static OrphanLog log;
    return log;
}

void Keep(const HostCall& call) {
    OrphanLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.Add(call);
}

// Installed when the emulator is linked in, before any module is created.
const bool g_installed = [] {
    detail::SetOrphanSink(&Keep);
    return true;
}();

}  // namespace

const CallLog& OrphanCalls() {
    OrphanLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.calls;
}

void ClearOrphanCalls() {
    OrphanLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.Clear();
}

}  // namespace host
