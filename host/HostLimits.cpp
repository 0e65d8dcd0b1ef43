/*
 * Tells whether a rate is exactly one of the host's listed rates.
 */
#include "host/HostLimits.h"

namespace host {

bool IsHostSampleRate(double sampleRate) {
    for (double rate : kHostSampleRates) {
        if (sampleRate == rate) return true;
    }
    return false;
}

}  // namespace host
