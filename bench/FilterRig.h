// Tavrel's module driven directly, the way a host drives it, for the cases
// that time its routines: the rig owns one buffer per audio pin, writes
// their addresses into the module's pin variables, opens the module at
// 44100 Hz, sends the pin values of the chosen setting as timed events and
// processes one block so that they take effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/Samples.h"
#include "filter/Module.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace bench {

enum class FilterMode {
    HzConstant,   // Hz/Octave, 1000 Hz and 3 octaves held: no redesign
    HzAudioRate,  // Hz/Octave, a new first Center Freq sample every piece: one redesign each
    Volts,        // 1 V/octave, a new first Center Freq sample every piece: one redesign each
    Custom,       // coefficients from the five pins, loaded every piece
};

// Answers a host callback the way a plain host does for a module that is
// timed: the pin count of the module it was made for, a clock of 0, and 0 to
// everything else.
se_sdk::HostWord SE_CDECL FilterHostCallback(void* record, std::int32_t opcode, std::int32_t index,
                                             se_sdk::HostWord value, void* ptr, float opt);

class FilterRig {
public:
    static constexpr float kSampleRate = 44100.0f;

    FilterRig(FilterMode mode, std::int32_t stages, std::int32_t block);
    ~FilterRig();
    FilterRig(const FilterRig&) = delete;
    FilterRig& operator=(const FilterRig&) = delete;

    // Empty when the setting took effect; otherwise what went wrong.
    const std::string& error() const { return m_error; }

    filter::Module& module() { return *m_module; }
    std::int32_t block() const { return m_block; }

    // Makes the next piece's first control sample differ from the last
    // design's, for the modes that redesign every piece; nothing otherwise.
    void NextControl() {
        if (m_mode != FilterMode::HzAudioRate && m_mode != FilterMode::Volts) return;
        m_toggle = !m_toggle;
        m_buffers[kCenterPin][0] = m_toggle ? m_centerHigh : m_centerLow;
    }
    // The routine of the mode, called directly for the whole block.
    void CallRoutine() { (m_module->*m_routine)(0, m_block); }
    // The record's process entry for the whole block: the frame's event
    // handling, then the routine. Advances the clock.
    void CallProcessEntry() {
        m_record->process(m_record, 0, m_block);
        m_clock += static_cast<std::uint32_t>(m_block);
    }
    // Queues a timed event `at` samples into the next block.
    void AddEvent(std::int32_t eventType, std::int32_t at, std::int32_t value, std::int32_t value2,
                  se_sdk::HostWord extra);

    const float* output() const { return m_buffers[kOutputPin].data(); }

private:
    static constexpr std::int32_t kCenterPin = 1;
    static constexpr std::int32_t kOutputPin = 9;
    using Routine = void (filter::Module::*)(std::int32_t, std::int32_t);

    se_sdk::HostWord Dispatch(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                              void* ptr, float opt);
    void SetUp();

    FilterMode m_mode;
    std::int32_t m_stages;
    std::int32_t m_block;
    filter::Module* m_module = nullptr;
    se_sdk::ModuleRecord* m_record = nullptr;
    std::vector<SampleBuffer> m_buffers;  // by pin; only the audio pins are bound
    Routine m_routine = nullptr;
    std::uint32_t m_clock = 0;
    float m_centerLow = 0.0f;
    float m_centerHigh = 0.0f;
    bool m_toggle = false;
    std::string m_error;
};

}  // namespace bench
