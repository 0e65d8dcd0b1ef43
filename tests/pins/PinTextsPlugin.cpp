// A generation-2 plug-in whose pin texts a test chooses, for holding every
// host of the modules to one reading of them. Pins: 0 "Input" (audio in),
// 1 "Choice" (list in), 2 "Level" (audio in), 3 "Output" (audio out, the
// Input copied). SE_PIN_TEXTS holds, separated by '|': Choice's extra text,
// Choice's default text, Level's default text, Level's extra text; a field
// that is "-" is no text at all.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gate/SEModule_base2.h"
#include "se_sdk/PinCodes.h"

#define PIN_TEXTS_EXPORT __attribute__((visibility("default")))

namespace {

struct Texts {
    std::string fields[4];
    bool given[4] = {false, false, false, false};
    const char* Field(int k) const { return given[k] ? fields[k].c_str() : nullptr; }
};

// Read again at every entry, so a test may change it between loads; the
// texts stay where they are while it does not change, as a library's
// constants do.
const Texts& ChosenTexts() {
    static Texts texts;
    static std::string read;
    const char* env = std::getenv("SE_PIN_TEXTS");
    const std::string now = env != nullptr ? env : "LP,HP|0|0|-";
    if (now == read && !read.empty()) return texts;
    read = now;
    std::string all = now;
    for (int k = 0; k < 4; ++k) {
        const auto bar = all.find('|');
        texts.fields[k] = all.substr(0, bar);
        texts.given[k] = texts.fields[k] != "-";
        all = bar == std::string::npos ? "" : all.substr(bar + 1);
    }
    return texts;
}

class PinTextsModule : public gate::SEModule_base2 {
public:
    using SEModule_base2::SEModule_base2;

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        if (index < 0 || index > 3) return false;
        const Texts& texts = ChosenTexts();
        switch (index) {
            case 0:
                info->variable = &m_in;
                info->name = "Input";
                info->direction = se_sdk::DIRECTION_IN;
                info->datatype = se_sdk::DATATYPE_AUDIO;
                info->default_text = "0";
                break;
            case 1:
                info->variable = &m_choice;
                info->name = "Choice";
                info->direction = se_sdk::DIRECTION_IN;
                info->datatype = se_sdk::DATATYPE_LIST;
                info->extra_text = texts.Field(0);
                info->default_text = texts.Field(1);
                break;
            case 2:
                info->variable = &m_level;
                info->name = "Level";
                info->direction = se_sdk::DIRECTION_IN;
                info->datatype = se_sdk::DATATYPE_AUDIO;
                info->default_text = texts.Field(2);
                info->extra_text = texts.Field(3);
                break;
            default:
                info->variable = &m_out;
                info->name = "Output";
                info->direction = se_sdk::DIRECTION_OUT;
                info->datatype = se_sdk::DATATYPE_AUDIO;
                info->default_text = "0";
                break;
        }
        return true;
    }

    void Open() override {
        SEModule_base2::Open();
        SelectProcessRoutine(&Process);
    }

    static void SE_CDECL Process(void* object, std::int32_t offset, std::int32_t frames) noexcept {
        auto* self = static_cast<PinTextsModule*>(FromObject(object));
        std::memcpy(self->m_out + offset, self->m_in + offset,
                    static_cast<std::size_t>(frames) * sizeof(float));
    }

private:
    float* m_in = nullptr;
    std::int32_t m_choice = 0;
    float* m_level = nullptr;
    float* m_out = nullptr;
};

}  // namespace

extern "C" {

PIN_TEXTS_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                           se_sdk::ModuleInfo* info) noexcept {
    if (info == nullptr || index != 0) return 0;
    ChosenTexts();
    info->name = "PinTexts";
    info->id = "pins_test PinTexts";
    info->about = "A module whose pin texts the test chooses\nhttps://pins.example.com/";
    info->version = 1;
    return 1;
}

PIN_TEXTS_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                         se_sdk::HostCallback callback,
                                                         se_sdk::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    ChosenTexts();
    auto* module = new (std::nothrow) PinTextsModule(callback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
