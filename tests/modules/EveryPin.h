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

namespace every_pin {

enum Pin : std::int32_t {
    kSignal = 0,   // audio in
    kChoice = 1,   // list in: kChoices
    kEnable = 2,   // switch in
    kCount = 3,    // 32-bit word in, range kCountRange
    kOutSignal = 4,
    kOutValues = 5,
    kWide = 6,     // EveryPin2 only: DATATYPE_WORD32B in, range kWideRange
};

inline constexpr std::int32_t kSlots = 4;
// The value pin each slot of Out Values shows.
inline constexpr std::int32_t kValuePins[kSlots] = {kChoice, kEnable, kCount, kWide};

inline constexpr const char* kChoices = "Low,Mid=5,High,Negative=-3";
inline constexpr const char* kCountRange = "100,-100";
inline constexpr const char* kWideRange = "0,1000000";

}  // namespace every_pin
