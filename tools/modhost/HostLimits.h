// modhost's refusal of sample rates and block sizes the host does not run
// its modules at (host/HostLimits.h), so a module is never driven in a way
// the host would not.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostLimits.h"

namespace tools {

std::string HostSampleRates();  // "8000, 11025, ..." for messages

// Throw an input error naming `option` when the value is not one the host uses.
void CheckSampleRate(double sampleRate, const std::string& option);
void CheckBlockSize(std::int64_t blockSize, const std::string& option);

}  // namespace tools
