// The sample rates and block sizes the host runs its modules at; other hosts
// of the modules keep to them, so a module is never driven in a way it was
// not made for.
#pragma once

#include <cstdint>

namespace host {

// 8000 to 192000 Hz, the common rates only.
inline constexpr double kHostSampleRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                                              44100, 48000, 88200, 96000, 176400, 192000};
bool IsHostSampleRate(double sampleRate);
// 1 to 8192 samples per block.
inline constexpr std::int32_t kMaxBlockSize = 8192;

}  // namespace host
