/*
 * A gain module on the gate base class whose behaviour is bent by one Fault chosen through
 * SetFault, giving each validator check a module to catch. SetFault stores the fault in a global
 * that each FaultyModule copies when constructed and that FaultyProperties reads when called, so a
 * change reaches only instances made afterwards. getPinInfo describes three audio pins and a list
 * pin; Open and OnPinChange choose between Process and ProcessSleep, and both route into Run,
 * which multiplies input by gain and applies the fault. g_calls, g_shared and g_mutex are shared
 * by every instance.
 */
#include "FaultyModule.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "gate/SEModule_base2.h"
#include "se_sdk/SEPin.h"

namespace validate_test {
namespace {

std::atomic<Fault> g_fault{Fault::None};
std::atomic<std::int32_t> g_shared{0};
// Hang spins only while this is true.
std::atomic<bool> g_spin{true};
std::atomic<std::int64_t> g_calls{0};  // process calls of every instance
std::mutex g_mutex;
void* g_lost = nullptr;  // the blocks the Leak fault never releases, chained

// Each call keeps a buffer on the stack and uses it after the next, so the
// compiler can make neither a loop nor a tail call of it.
std::int32_t Recurse(std::int32_t depth) {
    if (depth < 0) return 0;  // never: the stack ends first
    volatile char buffer[256];
    buffer[depth % 256] = static_cast<char>(depth);
    return Recurse(depth + 1) + buffer[(depth + 1) % 256];
}

class FaultyModule : public gate::SEModule_base2 {
public:
    FaultyModule(gate::HostCallback callback, gate::HostWord hostData)
        : SEModule_base2(callback, hostData), m_fault(g_fault.load()) {}

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        // With AcceptBadIndex, index -1 is answered as pin 0 instead of refused.
        if (m_fault == Fault::AcceptBadIndex && index == -1) index = 0;
        // Pins 0 to 3 exist; any other index returns false, leaving info untouched unless
        // WriteOnRefusal writes a name.
        if (index < 0 || index > 3) {
            if (m_fault == Fault::WriteOnRefusal) info->name = "refused";
            return false;
        }
        const char* const names[] = {"Input", "Gain", "Output", "Mode"};
        info->name = names[index];
        // Pin 2 is the only output.
        info->direction = index == 2 ? se_sdk::DIRECTION_OUT : se_sdk::DIRECTION_IN;
        // The list pin binds the 16-bit m_mode; its values Half and Full are 0 and 1, and Run
        // doubles the output for 1.
        if (index == 3) {
            info->variable = &m_mode;
            info->datatype = se_sdk::DATATYPE_LIST;
            info->default_text = "Half";
            info->extra_text = "Half,Full";
            return true;
        }
        // Pins 0 to 2 bind the float* fields that Run reads as sample buffers, in pin order:
        // input, gain, output.
        float** const fields[] = {&m_in, &m_gain, &m_out};
        info->variable = fields[index];
        if (m_fault == Fault::BadDirection && index == 1) info->direction = 9;
        info->datatype = se_sdk::DATATYPE_AUDIO;
        // Gain defaults to 5.
        if (index == 1) info->default_text = "5";
        return true;
    }

    void Open() override {
        SEModule_base2::Open();
        if (m_fault == Fault::Leak) {
            // Lost to the module, yet chained from a global, so that memory
            // checkers run over these tests see it as reachable, not leaked.
            auto** block = static_cast<void**>(std::malloc(256));
            if (block != nullptr) {
                *block = g_lost;
                g_lost = block;
            }
        }
        // ModeReadAtOpen freezes the list value as it stood at open, and Run then uses that
        // instead of m_mode.
        if (m_fault == Fault::ModeReadAtOpen) m_openMode = m_mode;
        // RateReadAtOpen scales output by the opening rate over 44100, e.g. 1.088 at 48000, and
        // never updates it; with any other fault the scale stays 1.
        if (m_fault == Fault::RateReadAtOpen) m_rateScale = SampleRate() / 44100.0f;
        // Processing starts awake; OnPinChange may switch to ProcessSleep.
        SelectProcessRoutine(&Process);
    }

    void OnPinChange(gate::SEPin*) override {
        if (m_fault == Fault::AllocateInEvent) {
            void* volatile block = ::operator new(32);
            ::operator delete(block);
        }
        // A pin counts as streaming only if it exists and its status is streaming; the count check
        // keeps getPin within getPinCount.
        auto streams = [this](std::int32_t pin) {
            const gate::SEPin* p = pin < getPinCount() ? getPin(pin) : nullptr;
            return p != nullptr && p->m_status == se_sdk::PIN_STATUS_STREAMING;
        };
        // The module stays awake while input or gain streams; SleepIgnoresGain leaves the gain pin
        // out of that test.
        const bool streaming =
            streams(0) || (m_fault != Fault::SleepIgnoresGain && streams(1));
        std::int32_t status =
            streaming ? se_sdk::PIN_STATUS_STREAMING : se_sdk::PIN_STATUS_ONE_CHANGE;
        if (m_fault == Fault::BadStatus) status = 5;
        if (m_fault == Fault::StaticWhileMoving) status = se_sdk::PIN_STATUS_STATIC;
        gate::SEPin* output = m_fault == Fault::NoStatus ? nullptr : getPin(2);
        if (output != nullptr) {
            // The status change is stamped with the host's current sample clock;
            // StatusOutsideBlock pushes it a million samples later.
            auto clock = static_cast<std::uint32_t>(CallHost(se_sdk::SEHOST_SAMPLE_CLOCK));
            if (m_fault == Fault::StatusOutsideBlock) clock += 1000000u;
            output->SendStatusChange(clock, status);
        }
        if (m_fault == Fault::RoutineBehindHost) {
            // The record changed behind the host's back: no SEHOST_PROCESS_CHANGED.
            m_record.process = streaming ? &Process : &ProcessSleep;
            if (!streaming) m_count = BlockSize();
            return;
        }
        if (streaming) {
            SelectProcessRoutine(&Process);
        } else {
            // Asleep, Run counts down one block's worth of frames before asking the host to sleep:
            // with 256-frame blocks and calls of 100 frames, m_count goes 156, 56, -44 and the
            // third call asks.
            m_count = BlockSize();
            SelectProcessRoutine(&ProcessSleep);
        }
    }

    // Runs awake; ProcessSleep below differs only in passing true as Run's sleeping flag.
    static void SE_CDECL Process(void* object, std::int32_t offset, std::int32_t frames) noexcept {
        static_cast<FaultyModule*>(FromObject(object))->Run(offset, frames, false);
    }

    static void SE_CDECL ProcessSleep(void* object, std::int32_t offset,
                                      std::int32_t frames) noexcept {
        static_cast<FaultyModule*>(FromObject(object))->Run(offset, frames, true);
    }

private:
    void Run(std::int32_t offset, std::int32_t frames, bool sleeping) {
        // Per-instance call count; Hang and GainReadOnce key off it.
        ++m_calls;
        switch (m_fault) {
            case Fault::Allocate: {
                // The volatile pointer keeps the allocation from being removed, so a real new and
                // delete happen on the processing thread.
                void* volatile block = ::operator new(16);
                ::operator delete(block);
                break;
            }
            case Fault::Lock: {
                const std::lock_guard<std::mutex> lock(g_mutex);
                break;
            }
            case Fault::Sleep:
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                break;
            case Fault::ChangesFpControl:
#if defined(__SSE2__)
                _mm_setcsr(_mm_getcsr() | 0x6000u);
#endif
                break;
            case Fault::Crash:
                // fetch_add returns the count before this call, so the abort comes once 41 calls
                // by any instance have gone before; BadPointer and Recurse share the same counter.
                if (g_calls.fetch_add(1) > 40) std::abort();
                break;
            case Fault::BadPointer:
                if (g_calls.fetch_add(1) > 40) {
                    // Through a volatile pointer, so the compiler emits the store
                    // rather than a trap of its own.
                    int* volatile nowhere = nullptr;
                    *nowhere = 1;
                }
                break;
            case Fault::Recurse:
                if (g_calls.fetch_add(1) > 40) m_burn = m_burn + static_cast<float>(Recurse(0));
                break;
            case Fault::Hang:
                // Spins from this instance's fourth call for as long as g_spin stays true.
                while (m_calls > 3 && g_spin.load()) {
                }
                break;
            default:
                break;
        }
        const bool missing = m_in == nullptr || m_out == nullptr;
        if (missing && m_fault != Fault::TrustsBuffers) return;  // the host counted too few pins
        const std::int32_t start = m_fault == Fault::IgnoreOffset ? 0 : offset;
        // LeaveUnwritten writes only the first half: 7 frames from offset 10 cover samples 10 to
        // 12. A single frame is still written whole.
        std::int32_t end =
            start + (m_fault == Fault::LeaveUnwritten && frames > 1 ? frames / 2 : frames);
        if (m_fault == Fault::OverrunComputed) ++end;  // "n <= last" for "n < end"
        // GainReadOnce samples the gain once, on the instance's first call; every later sample
        // uses that value, or 0.5 if no gain buffer was bound then.
        if (m_fault == Fault::GainReadOnce && m_calls == 1 && m_gain != nullptr) {
            m_gainRead = m_gain[offset];
        }
        const std::int32_t mode = m_fault == Fault::ModeReadAtOpen ? m_openMode : m_mode;
        // Mode 1 (Full) doubles the output, on top of the rate scale.
        const float scale = (mode == 1 ? 2.0f : 1.0f) * m_rateScale;
        const float* in = m_in;
        float* out = m_out;
        const float previous = m_previous;
        // The block's last input is saved before the loop writes, so NotInPlace on the next call
        // sees an input sample even when out and in share a buffer.
        m_previous = in[offset + frames - 1];
        for (std::int32_t n = start; n < end; ++n) {
            const float x = in[n];
            const float gain = m_fault == Fault::GainReadOnce || m_gain == nullptr
                                   ? m_gainRead
                                   : m_gain[n];
            float y = x * gain * scale;
            ++m_total;
            switch (m_fault) {
                case Fault::NaNOutput:
                    // m_total counts every sample this instance has processed, so the 999th,
                    // 1999th and so on come out as NaN.
                    if (m_total % 1000 == 999) y = std::numeric_limits<float>::quiet_NaN();
                    break;
                case Fault::SubnormalOutput:
                    // 1e-40 lies below the smallest normal float, so the output is subnormal.
                    if (m_total % 1000 == 999) y = 1e-40f;
                    break;
                case Fault::Latch:
                    // A one-pole average: once a NaN enters, the state keeps it and the output
                    // never recovers.
                    m_state = 0.5f * m_state + 0.5f * x;
                    y = m_state;
                    break;
                case Fault::SplitDependent:
                    // Zeroing the first sample of each call makes one call of N frames differ from
                    // two calls of N/2.
                    if (n == start) y = 0.0f;
                    break;
                case Fault::NotInPlace:
                    // Reads in[n - 1] after out[n - 1] was written, so the result changes when out
                    // and in are the same buffer.
                    y = x + 0.25f * (n == start ? previous : in[n - 1]);
                    break;
                case Fault::CostlyGain:
                    if (m_gain != nullptr && m_gain[n] > 0.7f) {
                        // Gain above 0.7 costs 1000 extra additions per sample; m_burn being
                        // volatile keeps them from being optimised away.
                        for (std::int32_t step = 0; step < 1000; ++step) m_burn = m_burn + x;
                    }
                    break;
                case Fault::StateWhileSleeping:
                    // Output rises by 0.001 for each earlier sleeping call, so it does not hold
                    // constant while asleep.
                    y += 0.001f * static_cast<float>(m_sleepCalls);
                    break;
                case Fault::SharedState:
                    // g_shared is bumped by every instance's calls, so one instance's output steps
                    // through offsets of 0, 0.001 and 0.002 with the others' activity.
                    y += 0.001f * static_cast<float>(g_shared.load() % 3);
                    break;
                case Fault::DecaysToSubnormal:
                    // A DC blocker, computed in single precision as written.
                    m_state = x - m_previousInput + 0.9995f * m_state;
                    m_previousInput = x;
                    y = m_state;
                    break;
                case Fault::NoisyWhileSleeping:
                    // After the sleep countdown has run out, output cycles through 0 to 0.099
                    // instead of holding still.
                    if (sleeping && m_count <= 0) y = 0.001f * static_cast<float>(m_total % 100);
                    break;
                default:
                    break;
            }
            out[n] = y;
        }
        // One sample past the block.
        if (m_fault == Fault::WriteOutside) out[offset + frames] = 0.0f;
        // Alters the input buffer.
        if (m_fault == Fault::WriteInput) m_in[offset] = 1.0f;
        if (m_fault == Fault::SharedState) g_shared.fetch_add(1);
        // Only ProcessSleep counts down toward asking for sleep; under NeverSleeps it counts but
        // never asks.
        if (!sleeping) return;
        ++m_sleepCalls;
        m_count -= frames;
        if (m_count <= 0 && m_fault != Fault::NeverSleeps) CallHost(se_sdk::SEHOST_SLEEP);
    }

    Fault m_fault;
    float* m_in = nullptr;
    float* m_gain = nullptr;
    float* m_out = nullptr;
    // Frames left before asking to sleep, reset to BlockSize() on falling asleep.
    std::int32_t m_count = 0;
    std::int64_t m_calls = 0;
    std::int64_t m_total = 0;
    std::int64_t m_sleepCalls = 0;
    float m_state = 0.0f;
    // Gain used when GainReadOnce is set or no gain buffer is bound.
    float m_gainRead = 0.5f;
    std::int16_t m_mode = 0;  // the host writes the list's low 16 bits
    std::int16_t m_openMode = 0;
    float m_rateScale = 1.0f;
    float m_previousInput = 0.0f;
    // volatile, so the burn loops and Recurse's result are kept.
    volatile float m_burn = 0.0f;
    float m_previous = 0.0f;
};

std::int32_t SE_CDECL FaultyProperties(std::int32_t index, se_sdk::ModuleInfo* info) noexcept {
    // Describes one module, at index 0 only, returning 1 when info is filled and 0 otherwise;
    // BadText adds a non-printing character to the name.
    if (info == nullptr || index != 0) return 0;
    info->name = g_fault.load() == Fault::BadText ? "Faulty\x01" : "Faulty";
    info->id = "validate_test Faulty";
    info->about = "A module with one fault chosen by the test";
    info->version = 1;
    return 1;
}

gate::ModuleRecord* SE_CDECL FaultyMake(std::int32_t index, std::int32_t kind,
                                        gate::HostCallback callback,
                                        gate::HostWord hostData) noexcept {
    // Only index 0 of kind 1 is made; nothrow new turns an out-of-memory into a null return rather
    // than an exception across the entry point.
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) FaultyModule(callback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // namespace

host::Entries FaultyEntries() {
    host::Entries entries;
    entries.generation = host::Generation::Two;
    entries.getModuleProperties = &FaultyProperties;
    entries.makeModule = &FaultyMake;
    return entries;
}

// Reaches modules constructed afterwards and the properties entry from its next call.
void SetFault(Fault fault) { g_fault.store(fault); }

Fault CurrentFault() { return g_fault.load(); }

}  // namespace validate_test
