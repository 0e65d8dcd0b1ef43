// A generation-2 module built by hand in the test program: its record and
// entries follow gate/ModuleRecord2.h with no frame under them, so the tests
// see exactly what the host emulator calls.
//
// Descriptions (host pins in brackets):
//   0 "In"     audio in, no variable: asks SEHOST_PIN_BUFFER at open  [0]
//   1 "Hidden" list, PIN_FLAG_SKIP: gets no host pin                  [-]
//   2 "Out"    audio out, variable `output`                           [1]
//   3 "Mode"   list in: a change with value word 1 selects Invert,
//              0 selects Pass                                         [2]
//   4 "Aux"    audio in, PIN_FLAG_REPEATING, no variable              [3, ...]
// Process routines: Pass (out = in) and Invert (out = -in); Open selects Pass.
// A host message with value kSleepMessage asks the host to sleep. On win32
// every entry goes through an alignment probe (AlignmentProbe.h).
#pragma once

#include <cstdint>
#include <vector>

#include "gate/ModuleRecord2.h"
#include "host/Plugin.h"

namespace host_test {

struct FakeCall {
    enum Kind { Pass, Invert, Event, Resume } kind;
    std::int32_t bufferOffset;
    std::int32_t sampleFrames;
    se_sdk::HostEvent event;
    std::uint32_t clock;  // the host's clock, asked during an event
};

class FakeModule2 {
public:
    static constexpr std::int32_t kModePin = 2;
    static constexpr std::int32_t kSleepMessage = 99;

    static host::Entries Entries();
    static FakeModule2* FromRecord(void* record);

    se_sdk2::ModuleRecord record;
    se_sdk::HostCallback callback = nullptr;
    std::int32_t pinCount = 0;
    float* input = nullptr;
    float* output = nullptr;
    std::vector<FakeCall> calls;
};

}  // namespace host_test
