// A minimal host callback for driving generation-2 modules directly: answers
// the pin count and clock from its fields and logs every call, with what the
// calling record's process field held at that moment.
#pragma once

#include <cstdint>
#include <vector>

#include "gate/ModuleRecord2.h"
#include "se_sdk/HostCallback.h"

namespace gate_test {

struct LoggedCall {
    void* record;
    std::int32_t opcode;
    std::int32_t index;
    se_sdk::HostWord value;
    void* ptr;
    float opt;
    se_sdk2::ProcessRoutine processAtCall;  // the caller's record.process during the call
};

class LoggingHost {
public:
    LoggingHost() { s_current = this; }
    ~LoggingHost() { s_current = nullptr; }
    LoggingHost(const LoggingHost&) = delete;
    LoggingHost& operator=(const LoggingHost&) = delete;

    std::int32_t pinCount = 0;
    std::uint32_t clock = 0;
    std::vector<LoggedCall> calls;

    std::vector<std::int32_t> Opcodes() const {
        std::vector<std::int32_t> out;
        for (const LoggedCall& c : calls) out.push_back(c.opcode);
        return out;
    }

    static se_sdk::HostWord SE_CDECL Callback(void* record, std::int32_t opcode, std::int32_t index,
                                              se_sdk::HostWord value, void* ptr, float opt) {
        LoggingHost& host = *s_current;
        host.calls.push_back({record, opcode, index, value, ptr, opt,
                              static_cast<se_sdk2::ModuleRecord*>(record)->process});
        switch (opcode) {
            case se_sdk::SEHOST_PIN_COUNT:
                return host.pinCount;
            case se_sdk::SEHOST_SAMPLE_CLOCK:
                return static_cast<se_sdk::HostWord>(host.clock);
            default:
                return 0;
        }
    }

private:
    static inline LoggingHost* s_current = nullptr;
};

}  // namespace gate_test
