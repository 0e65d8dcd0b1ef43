// A generation-2 module built into the test program that behaves well, or
// commits one chosen fault, so each validator check can be shown to catch
// the fault it is there for. Pins: 0 "Input" (audio in), 1 "Gain" (audio in,
// default 5 V), 2 "Output" (audio out). Well-behaved, it outputs half the
// input; when the Input stops streaming it finishes one block (the host's
// block size) and asks to sleep, like the gate.
#pragma once

#include <cstdint>

#include "host/Plugin.h"

namespace validate_test {

enum class Fault : std::int32_t {
    None,
    WriteOutside,        // also writes the sample after the block
    IgnoreOffset,        // writes from buffer index 0 whatever the offset
    WriteInput,          // scribbles on its input
    LeaveUnwritten,      // writes only half of the block
    Allocate,            // allocates in every process call
    AllocateInEvent,     // allocates when told of a pin change
    Lock,                // locks a mutex in every process call
    Sleep,               // sleeps a nanosecond in every process call
    ChangesFpControl,    // sets the thread's rounding toward zero and leaves it so
    NaNOutput,           // one output sample in 1000 is NaN
    SubnormalOutput,     // one output sample in 1000 is subnormal
    Latch,               // a one-pole smoother whose state keeps a NaN for ever
    SplitDependent,      // the first sample of every call is 0
    NotInPlace,          // reads the previous input sample after writing its output
    NoisyWhileSleeping,  // its output keeps moving after it asked to sleep
    StateWhileSleeping,  // calls made while it sleeps change its later output
    SharedState,         // a counter shared by every instance colours the output
    BadStatus,           // reports status 5 for its output
    StatusOutsideBlock,  // reports its output's status a million samples ahead
    AcceptBadIndex,      // describes pin -1
    WriteOnRefusal,      // writes into the record when it refuses a pin
    BadText,             // a control character in its name
    BadDirection,        // pin 1 has the direction 9
    TrustsBuffers,       // uses its buffers even when the host counted too few pins
    Crash,               // ends the process after some process calls
    Hang,                // never returns from a process call after some calls
};

// The module's entries; instances made from now on commit `fault`.
host::Entries FaultyEntries();
void SetFault(Fault fault);

}  // namespace validate_test
