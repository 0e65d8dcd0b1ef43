// The host's record of every call a module made through its HostCallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "se_sdk/HostCallback.h"

namespace host {

struct HostCall {
    std::int32_t opcode = 0;  // se_sdk::HostOpcode
    std::int32_t index = 0;
    se_sdk::HostWord value = 0;
    se_sdk::HostWord ptr = 0;  // the pointer argument as an integer
    float opt = 0.0f;
    std::uint32_t clock = 0;  // the host's sample clock when the call came
};

class CallLog {
public:
    void Add(const HostCall& call) { m_calls.push_back(call); }
    void Clear() { m_calls.clear(); }

    const std::vector<HostCall>& All() const { return m_calls; }
    std::size_t Size() const { return m_calls.size(); }
    // The calls with `opcode`, in the order they came.
    std::vector<HostCall> Of(std::int32_t opcode) const;
    std::size_t Count(std::int32_t opcode) const;
    // The opcodes in the order they came, for checks of a whole sequence.
    std::vector<std::int32_t> Opcodes() const;

private:
    std::vector<HostCall> m_calls;
};

}  // namespace host
