// A generation-2 test module with configurable pin descriptions that records
// what the frame asks of it and which of its operations ran, in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gate/SEModule_base2.h"

namespace gate_test {

struct Description {
    std::int32_t datatype;
    std::int32_t flags;
    bool bindVariable;
};

struct Notification {
    std::int32_t pin;
    std::int32_t status;
};

// Every override only records. getPinInfo logs the index asked and answers from the descriptions.
// The lifecycle and host hooks append a text line to operations. Pin changes land in notifications
// with the pin's status at that moment.
class ProbeModule : public gate::SEModule_base2 {
public:
    static constexpr std::uint32_t kUntouched = 0xABABABABu;

    explicit ProbeModule(se_sdk2::HostCallback callback, std::vector<Description> descriptions = {},
                         se_sdk2::HostWord hostData = 0, int* destroyed = nullptr)
        : SEModule_base2(callback, hostData),
          m_descriptions(std::move(descriptions)),
          m_destroyed(destroyed) {
        // Each slot starts as kUntouched, so a test can tell which bound variables the frame
        // wrote.
        for (std::uint32_t& v : variables) v = kUntouched;
    }
    ~ProbeModule() override {
        // Counts into the caller's integer, so a test can check that the frame deleted the module
        // exactly once. A null pointer skips the count.
        if (m_destroyed != nullptr) ++*m_destroyed;
    }

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        askedPinInfo.push_back(index);
        // An out-of-range index is still logged in askedPinInfo before false is returned, so a
        // test sees how far the frame enumerated.
        if (index < 0 || index >= static_cast<std::int32_t>(m_descriptions.size())) return false;
        const Description& d = m_descriptions[static_cast<std::size_t>(index)];
        info->datatype = d.datatype;
        info->flags = d.flags;
        // A description with bindVariable hands out the slot at the same index as the pin. Without
        // it, the frame gets a null variable.
        info->variable = d.bindVariable ? &variables[index] : nullptr;
        return true;
    }

    void OnPinChange(gate::SEPin* pin) override {
        notifications.push_back({pin->m_index, pin->m_status});
    }
    void Close() override { operations.push_back("Close"); }
    void Resume() override { operations.push_back("Resume"); }
    void ResumeIndex(std::int32_t index) override {
        operations.push_back("ResumeIndex " + std::to_string(index));
    }
    void OnHostCommand(std::int32_t value, std::int32_t index, void* ptr) override {
        operations.push_back("OnHostCommand " + std::to_string(value) + " " +
                             std::to_string(index));
        // Only the last pointer is kept, since each command overwrites it.
        commandPtr = ptr;
    }
    void OnHostMessage(std::uint32_t clock, std::int32_t value, std::int16_t value2) override {
        operations.push_back("OnHostMessage " + std::to_string(clock) + " " +
                             std::to_string(value) + " " + std::to_string(value2));
    }

    // Routines to select; they do nothing.
    static void SE_CDECL RoutineA(void*, std::int32_t, std::int32_t) noexcept {}
    static void SE_CDECL RoutineB(void*, std::int32_t, std::int32_t) noexcept {}
    // A member routine for EVENT_MEMBER_CALL: counts its calls on the module.
    static void SE_CDECL CountMemberCall(void* module) noexcept {
        ++static_cast<ProbeModule*>(FromObject(module))->memberCalls;
    }

    gate::SEPin* Pins() const { return m_pins; }

    std::uint32_t variables[16];
    std::vector<std::int32_t> askedPinInfo;
    std::vector<Notification> notifications;
    std::vector<std::string> operations;
    void* commandPtr = nullptr;
    int memberCalls = 0;

private:
    std::vector<Description> m_descriptions;
    int* m_destroyed;
};

}  // namespace gate_test
