/*
 * Checks sample rates and block sizes against the host's limits and throws an InputError naming
 * the option and the values the host accepts.
 */
#include "tools/modhost/HostLimits.h"

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {

std::string HostSampleRates() {
    std::string list;
    for (double rate : host::kHostSampleRates) {
        list += (list.empty() ? "" : ", ") + FormatNumber(rate);
    }
    return list;
}

void CheckSampleRate(double sampleRate, const std::string& option) {
    if (!host::IsHostSampleRate(sampleRate)) {
        throw InputError(option + " " + FormatNumber(sampleRate, 10) +
                         " Hz: the host runs at one of " + HostSampleRates() + " Hz");
    }
}

void CheckBlockSize(std::int64_t blockSize, const std::string& option) {
    // Zero or a negative size fails the lower bound, which gives a message such as "--block 0: the
    // host's blocks hold 1 to kMaxBlockSize samples".
    if (blockSize < 1 || blockSize > host::kMaxBlockSize) {
        throw InputError(option + " " + std::to_string(blockSize) +
                         ": the host's blocks hold 1 to " + std::to_string(host::kMaxBlockSize) +
                         " samples");
    }
}

}  // namespace tools
