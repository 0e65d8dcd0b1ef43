// Binding a module's pins to its pin descriptions at open. Both frame
// generations enumerate the same way; generation 2 also lets a description
// with PIN_FLAG_SKIP (and without PIN_FLAG_KEEP) take no pin, which moves the
// pins after it down by one. The generation is read from
// ModuleT::kFrameGeneration, as BasicPin does.
//
// ModuleT must provide: bool getPinInfo(int32_t index, PinInfo* info).
#pragma once

#include <cstdint>
#include <cstring>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"

namespace se_sdk {

// Whether a description gets no pin object (generation 2 only).
template <class ModuleT>
constexpr bool DescriptionTakesNoPin(const PinInfo& info) {
    if constexpr (ModuleT::kFrameGeneration >= 2) {
        return (info.flags & PIN_FLAG_SKIP) != 0 && (info.flags & PIN_FLAG_KEEP) == 0;
    } else {
        return false;
    }
}

// Binds `pins` (count of them, fresh from new[]; null when count is 0) from
// the module's descriptions. Every pin first gets its module and index, so a
// pin no description binds is harmless: it keeps no value, status only.
// The module is asked for description 0, 1, ... while pins are left, then
// once more for the last one it described (-1 when none), whose
// PIN_FLAG_REPEATING binds all remaining pins with its datatype and their own
// storage. Answers how many pins, from 0 on, are bound.
template <class ModuleT>
std::int32_t BindPinsFromDescriptions(ModuleT* module, BasicPin<ModuleT>* pins,
                                      std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        pins[i].m_module = module;
        pins[i].m_index = i;
    }

    PinInfo info;
    std::int32_t d = 0;  // description index
    std::int32_t i = 0;  // pin index
    std::memset(&info, 0, sizeof info);
    if (module->getPinInfo(d, &info)) {
        while (i < count) {
            if (!DescriptionTakesNoPin<ModuleT>(info)) {
                pins[i].Init(module, i, info.datatype, info.variable);
                ++i;
            }
            ++d;
            std::memset(&info, 0, sizeof info);
            if (!module->getPinInfo(d, &info)) break;
        }
    }

    std::memset(&info, 0, sizeof info);
    module->getPinInfo(d - 1, &info);
    if (DescriptionTakesNoPin<ModuleT>(info) || (info.flags & PIN_FLAG_REPEATING) == 0) return i;
    for (; i < count; ++i) pins[i].Init(module, i, info.datatype, nullptr);
    return i;
}

}  // namespace se_sdk
