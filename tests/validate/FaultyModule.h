// A generation-2 module built into the test program that behaves well, or
// commits one chosen fault, so each validator check can be shown to catch
// the fault it is there for. Pins: 0 "Input" (audio in), 1 "Gain" (audio in,
// default 5 V, which the well-behaved module ignores), 2 "Output" (audio out).
// Well-behaved, it outputs half the input; when the Input stops streaming it
// finishes one block (the host's block size) and asks to sleep, like the gate.
#pragma once

#include <cstdint>

#include "host/Plugin.h"

namespace validate_test {

// Numbered for the command-line tests, which name a fault by its number.
enum class Fault : std::int32_t {
    None = 0,
    WriteOutside = 1,         // also writes the sample after the block
    IgnoreOffset = 2,         // writes from buffer index 0 whatever the offset
    WriteInput = 3,           // scribbles on its input
    LeaveUnwritten = 4,       // writes only half of the block
    Allocate = 5,             // allocates in every process call
    AllocateInEvent = 6,      // allocates when told of a pin change
    Lock = 7,                 // locks a mutex in every process call
    Sleep = 8,                // sleeps a millisecond in every process call
    ChangesFpControl = 9,     // sets the thread's rounding toward zero and leaves it so
    NaNOutput = 10,           // one output sample in 1000 is NaN
    SubnormalOutput = 11,     // one output sample in 1000 is subnormal
    Latch = 12,               // a one-pole smoother whose state keeps a NaN for ever
    SplitDependent = 13,      // the first sample of every call is 0
    NotInPlace = 14,          // reads the previous input sample after writing its output
    NoisyWhileSleeping = 15,  // its output keeps moving after it asked to sleep
    StateWhileSleeping = 16,  // calls made while it sleeps change its later output
    SharedState = 17,         // a counter shared by every instance colours the output
    BadStatus = 18,           // reports status 5 for its output
    StatusOutsideBlock = 19,  // reports its output's status a million samples ahead
    AcceptBadIndex = 20,      // describes pin -1
    WriteOnRefusal = 21,      // writes into the record when it refuses a pin
    BadText = 22,             // a control character in its name
    BadDirection = 23,        // pin 1 has the direction 9
    TrustsBuffers = 24,       // uses its buffers even when the host counted too few pins
    Crash = 25,               // ends the process after some process calls
    Hang = 26,                // never returns from a process call after some calls
    Leak = 27,                // allocates at open what it never releases
    NoStatus = 28,            // never reports its output's status
    GainReadOnce = 29,        // scales by the Gain it read in its first block, never again
    CostlyGain = 30,          // a Gain above 7 V costs it a thousand steps a sample
    NeverSleeps = 31,         // never asks to sleep
    StaticWhileMoving = 32,   // reports its output static while it follows a streaming input
    BadPointer = 33,          // writes through a null pointer after some process calls
    Recurse = 34,             // recurses without end after some process calls
};

// The module's entries; instances made from now on commit `fault`.
host::Entries FaultyEntries();
void SetFault(Fault fault);

}  // namespace validate_test
