// A minimal host for driving a frame module directly: answers the host
// opcodes from its fields and logs every call the module makes.
#pragma once

#include <cstdint>
#include <vector>

#include "se_sdk/HostCallback.h"

namespace frame_test {

struct HostCall {
    void* record;
    std::int32_t opcode;
    std::int32_t index;
    se_sdk::HostWord value;
    void* ptr;
    float opt;
};

struct FakeHost {
    std::uint32_t sampleClock = 0;
    std::int32_t pinCount = 0;
    float buffers[16][64] = {};
    std::vector<HostCall> calls;

    std::vector<HostCall> CallsWith(std::int32_t opcode) const {
        std::vector<HostCall> out;
        for (const HostCall& c : calls) {
            if (c.opcode == opcode) out.push_back(c);
        }
        return out;
    }

    // Installs this host as the one the callback answers for.
    void Activate() { current = this; }
    static FakeHost* current;

    static se_sdk::HostWord SE_CDECL Callback(void* record, std::int32_t opcode, std::int32_t index,
                                              se_sdk::HostWord value, void* ptr, float opt) {
        FakeHost& host = *current;
        host.calls.push_back({record, opcode, index, value, ptr, opt});
        switch (opcode) {
            case se_sdk::SEHOST_SAMPLE_CLOCK:
                return static_cast<se_sdk::HostWord>(host.sampleClock);
            case se_sdk::SEHOST_PIN_COUNT:
                return host.pinCount;
            case se_sdk::SEHOST_PIN_BUFFER:
                return reinterpret_cast<se_sdk::HostWord>(host.buffers[index & 15]);
            default:
                return 0;
        }
    }
};

}  // namespace frame_test
