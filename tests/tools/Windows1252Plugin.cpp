// A generation-2 plug-in whose texts are Windows-1252 bytes, as a module
// built for the 32-bit Windows host writes them: "\xA9" (©) in its about
// text, "\xB0" (°) in pin 1's name and "\xE9" (é) in a list choice. Built with
// UNDEFINED_BYTE, pin 1's name holds 0x81 instead, which the code page leaves
// undefined. Otherwise well-behaved: the output is half the input, scaled by
// 1 + Phase and negated in "Foncé", and when neither Input nor Phase streams
// it finishes one block and asks to sleep.
// Pins: 0 "Input" (audio in), 1 "Phase °" (audio in), 2 "Mode" (list in),
// 3 "Output" (audio out).
#include <cstdint>
#include <new>

#include "gate/SEModule_base2.h"
#include "se_sdk/SEPin.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT __declspec(dllexport)
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

#if defined(UNDEFINED_BYTE)
constexpr const char* kPhaseName = "Phase \x81";
#else
constexpr const char* kPhaseName = "Phase \xB0";
#endif

class Windows1252Module : public gate::SEModule_base2 {
public:
    using SEModule_base2::SEModule_base2;

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        if (index < 0 || index > 3) return false;
        info->direction = index == 3 ? se_sdk::DIRECTION_OUT : se_sdk::DIRECTION_IN;
        info->datatype = index == 2 ? se_sdk::DATATYPE_LIST : se_sdk::DATATYPE_AUDIO;
        switch (index) {
            case 0:
                info->name = "Input";
                info->variable = &m_in;
                break;
            case 1:
                info->name = kPhaseName;
                info->default_text = "0";
                info->variable = &m_phase;
                break;
            case 2:
                info->name = "Mode";
                info->default_text = "0";
                info->extra_text = "Clair=0,Fonc\xE9=1";
                info->variable = &m_mode;
                break;
            default:
                info->name = "Output";
                info->variable = &m_out;
                break;
        }
        return true;
    }

    void Open() override {
        SEModule_base2::Open();
        SelectProcessRoutine(&Process);
    }

    void OnPinChange(gate::SEPin*) override {
        auto streams = [this](std::int32_t pin) {
            const gate::SEPin* p = getPin(pin);
            return p != nullptr && p->m_status == se_sdk::PIN_STATUS_STREAMING;
        };
        const bool streaming = streams(0) || streams(1);
        if (gate::SEPin* output = getPin(3)) {
            output->SendStatusChange(
                static_cast<std::uint32_t>(CallHost(se_sdk::SEHOST_SAMPLE_CLOCK)),
                streaming ? se_sdk::PIN_STATUS_STREAMING : se_sdk::PIN_STATUS_ONE_CHANGE);
        }
        if (streaming) {
            SelectProcessRoutine(&Process);
        } else {
            m_left = BlockSize();
            SelectProcessRoutine(&ProcessSleep);
        }
    }

    static void SE_CDECL Process(void* object, std::int32_t offset, std::int32_t frames) noexcept {
        static_cast<Windows1252Module*>(FromObject(object))->Run(offset, frames, false);
    }

    static void SE_CDECL ProcessSleep(void* object, std::int32_t offset,
                                      std::int32_t frames) noexcept {
        static_cast<Windows1252Module*>(FromObject(object))->Run(offset, frames, true);
    }

private:
    void Run(std::int32_t offset, std::int32_t frames, bool sleeping) {
        if (m_in == nullptr || m_out == nullptr) return;  // the host counted too few pins
        const float scale = m_mode == 1 ? -0.5f : 0.5f;
        for (std::int32_t n = offset; n < offset + frames; ++n) {
            m_out[n] = scale * m_in[n] * (1.0f + (m_phase != nullptr ? m_phase[n] : 0.0f));
        }
        if (!sleeping) return;
        m_left -= frames;
        if (m_left <= 0) CallHost(se_sdk::SEHOST_SLEEP);
    }

    float* m_in = nullptr;
    float* m_phase = nullptr;
    float* m_out = nullptr;
    std::int16_t m_mode = 0;  // the host writes the list's low 16 bits
    std::int32_t m_left = 0;
};

}  // namespace

extern "C" {

PLUGIN_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                        se_sdk::ModuleInfo* info) noexcept {
    if (info == nullptr || index != 0) return 0;
    info->name = "Windows1252";
    info->id = "modhost_test Windows1252";
    info->about = "\xA9 2009 a module built for the Windows host";
    info->version = 1;
    return 1;
}

PLUGIN_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                      se_sdk::HostCallback callback,
                                                      se_sdk::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) Windows1252Module(callback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
