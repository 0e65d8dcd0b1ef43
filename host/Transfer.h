// The transfer curve of a module at given settings, measured through the
// module itself: the level its output settles at for each of a series of
// steady input levels, for a module whose response an impulse does not tell
// (a gate, a shaper). One instance takes the levels in the order given, each
// held for `holdSeconds` at one audio input, every other input held at its
// setting; the output's level for it is the mean of the last quarter of that
// stretch, once attack and glide have passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Driver.h"
#include "host/Response.h"

namespace host {

struct TransferRequest : MeasuredModule {
    std::vector<double> levels;       // volts, in the order they are fed
    double holdSeconds = 0.01;
};

// The output's level in volts for each input level. Throws ResponseError when
// the module makes no instance. [any thread but the audio thread: it allocates]
std::vector<double> MeasureTransfer(const Entries& entries, const TransferRequest& request);

}  // namespace host
