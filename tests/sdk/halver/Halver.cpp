// The smallest generation-2 module the SDK tests build: Output is Input
// times HALVER_FACTOR (a half, defined on the module's target); it sleeps
// one block after the Input stops.
#include <cstdint>
#include <new>

#include "Halver.h"
#include "se_sdk2/SEModule_base2.h"

namespace {

// The generation-2 counterpart of Doubler. getPin returns null for a pin the host did not count,
// so each use checks for null.
class Halver : public se_sdk2::SEModule_base2 {
public:
    using SEModule_base2::SEModule_base2;

    bool getPinInfo(std::int32_t index, se_sdk2::PinInfo* info) override {
        if (index < 0 || index > 1) return false;
        info->variable = index == 0 ? &m_input : &m_output;
        info->direction = index == 0 ? se_sdk::DIRECTION_IN : se_sdk::DIRECTION_OUT;
        info->datatype = se_sdk::DATATYPE_AUDIO;
        info->name = index == 0 ? "Input" : "Output";
        return true;
    }

    void Open() override {
        SEModule_base2::Open();
        SelectProcessRoutine(&Halver::Process);
    }

    void OnPinChange(se_sdk2::SEPin*) override {
        const se_sdk2::SEPin* input = getPin(0);
        const bool streaming = input != nullptr && input->m_status >= se_sdk::PIN_STATUS_STREAMING;
        if (se_sdk2::SEPin* output = getPin(1)) {
            // The sample clock is asked of the host and narrowed to the 32-bit form that
            // SendStatusChange takes.
            const auto clock = static_cast<std::uint32_t>(CallHost(se_sdk::SEHOST_SAMPLE_CLOCK));
            output->SendStatusChange(
                clock, streaming ? se_sdk::PIN_STATUS_STREAMING : se_sdk::PIN_STATUS_ONE_CHANGE);
        }
        // Restarts the one-block countdown on each change, so output continues for one block after
        // the input stops streaming.
        m_left = BlockSize();
        SelectProcessRoutine(streaming ? &Halver::Process : &Halver::ProcessThenSleep);
    }

private:
    // A static routine gets the module back from the host's opaque object through FromObject. It
    // writes the frames from offset up to offset + frames, and does nothing while either buffer is
    // unbound.
    static void SE_CDECL Process(void* object, std::int32_t offset, std::int32_t frames) noexcept {
        const auto* self = static_cast<Halver*>(FromObject(object));
        if (self->m_input == nullptr || self->m_output == nullptr) return;
        for (std::int32_t i = offset; i < offset + frames; ++i) {
            self->m_output[i] = self->m_input[i] * HALVER_FACTOR;
        }
    }

    static void SE_CDECL ProcessThenSleep(void* object, std::int32_t offset,
                                          std::int32_t frames) noexcept {
        Process(object, offset, frames);
        auto* self = static_cast<Halver*>(FromObject(object));
        // Counts down only while frames remain. Once the count is spent, each call asks the host
        // to sleep, with no check for pending events.
        if (self->m_left > 0) self->m_left -= frames;
        if (self->m_left <= 0) self->CallHost(se_sdk::SEHOST_SLEEP);
    }

    float* m_input = nullptr;
    float* m_output = nullptr;
    std::int32_t m_left = 0;
};

}  // namespace

// Returns null when allocation fails, and makeModule in Exports.cpp then hands the host a null
// record.
gate::SEModule_base2* MakeHalver(gate::HostCallback hostCallback, gate::HostWord hostData) {
    return new (std::nothrow) Halver(hostCallback, hostData);
}
