// A generation-1 test module with a configurable pin description that
// records what the frame asks of it and when.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "se_sdk/SEModule_base.h"

namespace frame_test {

// One entry per call to the installed process routine, with the clock read at that moment.
struct Piece {
    std::int32_t bufferOffset;
    std::int32_t sampleFrames;
    std::uint32_t clock;  // SampleClock() when the routine ran
};

// Equality and printing let EXPECT_EQ compare vectors of pieces and show mismatches readably.
inline bool operator==(const Piece& a, const Piece& b) {
    return a.bufferOffset == b.bufferOffset && a.sampleFrames == b.sampleFrames && a.clock == b.clock;
}
inline std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "(" << p.bufferOffset << ", " << p.sampleFrames << " @" << p.clock << ")";
}

struct Notification {
    std::int32_t pinIndex;
    std::int32_t status;
    std::uint32_t clock;
};

struct PinDescription {
    std::int32_t datatype;
    std::int32_t flags;
    // When true, getPinInfo hands out the module's own 64-bit slot for that index as the pin's
    // variable; when false it passes null.
    bool bindVariable;
};

class RecordingModule : public se_sdk::SEModule_base {
public:
    explicit RecordingModule(se_sdk::HostCallback callback, std::vector<PinDescription> pins = {},
                             int* destroyed = nullptr)
        : SEModule_base(callback), m_descriptions(std::move(pins)), m_destroyed(destroyed) {
        // Record replaces the default process routine, so every processed block is logged in
        // pieces.
        m_processFunction = static_cast<ProcessFunction>(&RecordingModule::Record);
        // Filling every variable byte with 0xAB lets tests tell bytes the frame wrote from bytes
        // it left alone.
        std::memset(m_variables, 0xAB, sizeof m_variables);
    }
    ~RecordingModule() override {
        // Counts destructions for tests that pass a counter; a null pointer means nothing is
        // counted.
        if (m_destroyed != nullptr) ++*m_destroyed;
    }

    bool getPinInfo(std::int32_t index, se_sdk::PinInfo* info) override {
        // Every asked index is logged, refused ones included, so tests can check the frame's query
        // order.
        askedPinInfo.push_back(index);
        // Negative or past-the-end indices are refused with false, which ends the frame's
        // ascending enumeration.
        if (index < 0 || index >= static_cast<std::int32_t>(m_descriptions.size())) return false;
        const PinDescription& d = m_descriptions[static_cast<std::size_t>(index)];
        info->datatype = d.datatype;
        info->flags = d.flags;
        info->variable = d.bindVariable ? static_cast<void*>(&m_variables[index]) : nullptr;
        return true;
    }

    void OnPinChange(se_sdk::SEPin* pin) override {
        notifications.push_back({pin->m_index, pin->m_status, SampleClock()});
    }
    void OnHostMessage(std::uint32_t clock, std::int32_t value, std::int16_t value2) override {
        hostMessages.push_back({static_cast<std::int32_t>(clock), value, value2});
    }

    void Record(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        pieces.push_back({bufferOffset, sampleFrames, SampleClock()});
    }

    // Test access to frame state.
    using SEModule_base::getPin;
    se_sdk::SeEvent* PendingEvents() const { return next_event; }
    std::uint64_t& Variable(int index) { return m_variables[index]; }
    se_sdk::SEPin* Pins() const { return m_pins; }

    std::vector<std::int32_t> askedPinInfo;
    std::vector<Piece> pieces;
    std::vector<Notification> notifications;
    std::vector<std::vector<std::int32_t>> hostMessages;

private:
    std::vector<PinDescription> m_descriptions;
    std::uint64_t m_variables[16];
    int* m_destroyed;
};

}  // namespace frame_test
