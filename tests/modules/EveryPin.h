// The pins of the every-datatype test modules (EveryPin1 on the generation-1
// frame, EveryPin2 on the generation-2 frame), shared by the modules and the
// tests that drive them. One input pin of each datatype the frames store
// (EveryPin2 adds the generation-2 frame's second 32-bit word) and two audio
// outputs:
//   Out Signal: the Signal input, sample for sample;
//   Out Values: at sample clock c, the value of value pin kValuePins[c % 4]
//               as a plain number (a Choice of 5 gives 5.0, not 0.5 = 5 V);
//               a slot without a pin gives 0.
// So any host sees every value the module holds through an output alone.
#pragma once

#include <cstdint>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"

namespace every_pin {

enum Pin : std::int32_t {
    kSignal = 0,  // audio in
    kChoice = 1,  // list in: kChoices
    kEnable = 2,  // switch in
    kCount = 3,   // 32-bit word in, range kCountRange
    kOutSignal = 4,
    kOutValues = 5,
    kWide = 6,  // EveryPin2 only: DATATYPE_WORD32B in, range kWideRange
};

inline constexpr std::int32_t kSlots = 4;
// The value pin each slot of Out Values shows.
inline constexpr std::int32_t kValuePins[kSlots] = {kChoice, kEnable, kCount, kWide};

inline constexpr const char* kChoices = "Low,Mid=5,High,Negative=-3";
inline constexpr const char* kCountRange = "100,-100";
inline constexpr const char* kWideRange = "0,1000000";

// The variables a host binds or writes, in the widths the generation-1 frame
// stores for each datatype.
struct Variables {
    float* signal = nullptr;
    std::int16_t choice = 0;
    std::uint8_t enable = 0;
    std::int32_t count = 0;
    float* outSignal = nullptr;
    float* outValues = nullptr;
    std::int32_t wide = 0;  // EveryPin2 only
};

// Pin `index` of the module's first `pinCount` pins into either frame's
// PinInfo; false past them.
template <class PinInfo>
bool DescribePin(std::int32_t index, std::int32_t pinCount, Variables& v, PinInfo* info) {
    using namespace se_sdk;
    struct Row {
        const char* name;
        std::int32_t direction, datatype;
        const char* defaultText;
        const char* extraText;
        void* variable;
    };
    const Row rows[] = {
        {"Signal", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr, &v.signal},
        {"Choice", DIRECTION_IN, DATATYPE_LIST, "Mid", kChoices, &v.choice},
        {"Enable", DIRECTION_IN, DATATYPE_SWITCH, "1", nullptr, &v.enable},
        {"Count", DIRECTION_IN, DATATYPE_WORD32, "7", kCountRange, &v.count},
        {"Out Signal", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr, &v.outSignal},
        {"Out Values", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr, &v.outValues},
        {"Wide", DIRECTION_IN, DATATYPE_WORD32B, "11", kWideRange, &v.wide},
    };
    static_assert(sizeof rows / sizeof rows[0] == kWide + 1, "one row per pin");
    if (index < 0 || index >= pinCount || index > kWide) return false;
    const Row& row = rows[index];
    info->name = row.name;
    info->direction = row.direction;
    info->datatype = row.datatype;
    info->default_text = row.defaultText;
    info->extra_text = row.extraText;
    info->variable = row.variable;
    return true;
}

// Writes `frames` samples from `offset` of each output there is (a host that
// counts fewer pins leaves some unbound), the first at sample clock `clock`.
inline void Play(const Variables& v, std::uint32_t clock, std::int32_t offset,
                 std::int32_t frames) {
    const float values[kSlots] = {static_cast<float>(v.choice), static_cast<float>(v.enable),
                                  static_cast<float>(v.count), static_cast<float>(v.wide)};
    for (std::int32_t i = offset; i < offset + frames; ++i) {
        if (v.outSignal != nullptr) v.outSignal[i] = v.signal != nullptr ? v.signal[i] : 0.0f;
        if (v.outValues != nullptr) {
            v.outValues[i] = values[(clock + static_cast<std::uint32_t>(i - offset)) % kSlots];
        }
    }
}

}  // namespace every_pin
