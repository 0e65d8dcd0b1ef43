// The names the cases are registered under. The targets table looks cases
// up by these names, so both sides build them here.
#pragma once

#include <cstdint>
#include <string>

namespace bench::names {

inline std::string StagesBlock(const char* prefix, std::int32_t stages, std::int32_t block) {
    return std::string(prefix) + "/stages:" + std::to_string(stages) +
           "/block:" + std::to_string(block);
}
inline std::string Block(const char* prefix, std::int32_t block) {
    return std::string(prefix) + "/block:" + std::to_string(block);
}

// References.
inline std::string Df1(std::int32_t stages, std::int32_t block) {
    return StagesBlock("ref/df1", stages, block);
}
inline std::string Tdf2(std::int32_t stages, std::int32_t block) {
    return StagesBlock("ref/tdf2", stages, block);
}
inline std::string Memcpy(std::int32_t block) { return Block("ref/memcpy", block); }
inline std::string SelectTernary(std::int32_t block) { return Block("ref/select_ternary", block); }
inline std::string SelectMask(std::int32_t block) { return Block("ref/select_mask", block); }
inline const char* kTrigDesign = "ref/trig_design";

// The filter through its module's process routines, and end to end through
// the loaded plug-in and the host emulator.
inline std::string FilterHzConstant(std::int32_t stages, std::int32_t block) {
    return StagesBlock("filter/hz_constant", stages, block);
}
inline std::string FilterHzAudioRate(std::int32_t stages, std::int32_t block) {
    return StagesBlock("filter/hz_audio_rate", stages, block);
}
inline std::string FilterVolts(std::int32_t stages, std::int32_t block) {
    return StagesBlock("filter/volts", stages, block);
}
inline std::string FilterCustom(std::int32_t stages, std::int32_t block) {
    return StagesBlock("filter/custom", stages, block);
}
inline std::string PluginHzConstant(std::int32_t stages, std::int32_t block) {
    return StagesBlock("plugin/hz_constant", stages, block);
}

// The same through the LV2 bundle's library, driven through its C interface.
inline std::string Lv2HzConstant(std::int32_t stages, std::int32_t block) {
    return StagesBlock("lv2/hz_constant", stages, block);
}
// The same through a build without the check for non-finite runs.
inline std::string Lv2HzUnguarded(std::int32_t stages, std::int32_t block) {
    return StagesBlock("lv2/hz_unguarded", stages, block);
}
// The stereo form, both channels playing.
inline std::string Lv2StereoConstant(std::int32_t stages, std::int32_t block) {
    return StagesBlock("lv2/stereo_constant", stages, block);
}
// Automation set once per block of `block`: the energy the swept control
// leaves beside a sine, against the same sweep set at every sample.
inline std::string Lv2Zipper(const char* control, std::int32_t block) {
    return Block((std::string("lv2/zipper/") + control).c_str(), block);
}
// With the centre moved every run, so that a glide is always under way.
inline std::string Lv2HzMoving(std::int32_t stages, std::int32_t block) {
    return StagesBlock("lv2/hz_moving", stages, block);
}

// Coefficient design.
inline const char* kDesign = "design/tables";
inline const char* kDesignBracket = "design/bracket";

// The gate: aligned (offset 0), at an odd offset, and in place.
inline std::string Gate(std::int32_t block, std::int32_t offset) {
    return Block("gate/process", block) + "/offset:" + std::to_string(offset);
}
inline std::string GateInPlace(std::int32_t block) { return Block("gate/in_place", block); }
inline std::string GateSse2(std::int32_t block) { return Block("gate/sse2", block); }

// Timed events on the filter at 8 stages, 64-sample blocks, through the
// record's process entry; `events` per block, kind "none" with 0 for a block
// without any. The routine called directly is the yardstick.
inline std::string FilterEvents(const char* kind, std::int32_t events) {
    return std::string("events/filter/") + kind + ":" + std::to_string(events);
}
inline const char* kFilterRoutineDirect = "events/filter/routine_direct";

// Open.
inline const char* kOpenFirst = "open/first";
inline const char* kOpenTenth = "open/tenth";

}  // namespace bench::names
