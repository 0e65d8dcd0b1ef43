// The sample rates and block sizes the host runs its modules at. modhost
// refuses others, so a module is never driven in a way the host would not.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// 8000 to 192000 Hz, the common rates only.
bool IsHostSampleRate(double sampleRate);
std::string HostSampleRates();  // "8000, 11025, ..." for messages
// 1 to 8192 samples per block.
inline constexpr std::int32_t kMaxBlockSize = 8192;

// Throw an input error naming `option` when the value is not one the host uses.
void CheckSampleRate(double sampleRate, const std::string& option);
void CheckBlockSize(std::int64_t blockSize, const std::string& option);

}  // namespace tools
