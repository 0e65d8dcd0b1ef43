// The one function through which a module reaches its host, and the host
// opcodes the modules send. Shared by both frame generations.
//
// Thread tags used on every entry of the binary boundary:
//   [host thread]   any thread the host uses to create, configure and open instances
//   [audio thread]  the host's processing thread
//   [created] [open]  the instance state the call requires
// The host calls the entries of one instance one at a time.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SE_CDECL __cdecl
#else
#define SE_CDECL
#endif

namespace se_sdk {

// A 32-bit word on the 32-bit targets. Wherever a word may carry an address
// (buffer address, record address, the clock passed in a pointer argument),
// the native 64-bit build widens it to pointer size.
using HostWord = std::intptr_t;

// Plain C function, arguments on the stack, removed by the caller.
// `record` is the calling instance's ModuleRecord (either generation);
// `opt` is 0 in every call the modules make. [audio thread or host thread]
using HostCallback = HostWord(SE_CDECL*)(void* record, std::int32_t opcode, std::int32_t index,
                                        HostWord value, void* ptr, float opt);

enum HostOpcode : std::int32_t {
    SEHOST_PIN_STATUS = 0,        // index pin, value status (1 or 2), ptr the clock as an integer
    SEHOST_PIN_VALUE = 2,         // index pin, value the value word (generation 1 only)
    SEHOST_SAMPLE_CLOCK = 3,      // answers the host's sample clock
    SEHOST_PIN_BUFFER = 7,        // index pin: answers the buffer address of an audio pin
    SEHOST_SLEEP = 10,            // asks the host to stop calling process
    SEHOST_PIN_COUNT = 14,        // answers the number of pins, repeated pins included
    SEHOST_PROCESS_CHANGED = 22,  // the record's process pointer changed (generation 2 only)
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostWord) == 4, "host words are 32 bits on the 32-bit targets");
static_assert(sizeof(HostCallback) == 4, "host callback is a 32-bit address");
#endif

}  // namespace se_sdk
