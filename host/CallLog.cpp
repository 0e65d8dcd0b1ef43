/*
 * Linear scans over the recorded calls, all in arrival order: Of copies the matching calls, Count
 * tallies them, and Opcodes lists every opcode.
 */
#include "host/CallLog.h"

namespace host {

std::vector<HostCall> CallLog::Of(std::int32_t opcode) const {
    std::vector<HostCall> found;
    for (const HostCall& call : m_calls) {
        if (call.opcode == opcode) found.push_back(call);
    }
    return found;
}

std::size_t CallLog::Count(std::int32_t opcode) const {
    std::size_t count = 0;
    for (const HostCall& call : m_calls) {
        if (call.opcode == opcode) ++count;
    }
    return count;
}

std::vector<std::int32_t> CallLog::Opcodes() const {
    std::vector<std::int32_t> opcodes;
    // Each call contributes exactly one opcode, so the log's size is the final size.
    opcodes.reserve(m_calls.size());
    for (const HostCall& call : m_calls) opcodes.push_back(call.opcode);
    return opcodes;
}

}  // namespace host
