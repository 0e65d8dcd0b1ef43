// Modules built into the test program that behave well, or commit one
// chosen fault, so each validator check can be shown to catch the fault it
// is there for.
//
// Generation 2 (FaultyEntries): pins 0 "Input" (audio in), 1 "Gain" (audio
// in, default 5 V), 2 "Output" (audio out), 3 "Mode" (list "Half,Full").
// Well-behaved, it outputs the input times the Gain's sample (half the input
// at the default), twice that in Full; when neither Input nor Gain streams
// it finishes one block (the host's block size) and asks to sleep, like the
// gate.
//
// Generation 1 (FaultyEntries1): pins 0 "Input" (audio in), 1 "Level" (32-bit
// value, 0 to 100, default 50), 2 "Shape" (list "Linear,Hard"), 3 "Output"
// (audio out). Well-behaved, it outputs the input times Level / 50, held
// within +-0.1 in Hard; it sleeps as the generation-2 module does, on Input.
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
    ModeReadAtOpen = 35,      // reads Mode in Open only, so Full never takes effect
    SleepIgnoresGain = 36,    // counts only Input when it decides to sleep
    OverrunComputed = 37,     // computes one sample past the block (n <= end)
    DecaysToSubnormal = 38,   // a DC blocker whose state decays into subnormals in silence
    RoutineBehindHost = 39,   // writes its process routine into the record without telling
    RateReadAtOpen = 40,      // scales by the sample rate it was opened at
    // Generation 1 (FaultyEntries1).
    LevelReadAtOpen = 41,     // reads Level in Open only
    VariablesOverlap = 42,    // keeps Level in 16 bits just before Shape's variable
    DefaultOutsideRange = 43, // Level's default 150 lies outside its range 0..100
    RateReadAtOpen1 = 44,     // scales by the sample rate it was opened at
};

// The modules' entries; instances made from now on commit `fault`.
host::Entries FaultyEntries();
host::Entries FaultyEntries1();
void SetFault(Fault fault);

}  // namespace validate_test
