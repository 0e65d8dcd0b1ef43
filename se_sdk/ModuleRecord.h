// The generation-1 record the host reads, the records the host passes in
// (ModuleInfo, PinInfo, the host event record) and the dispatcher opcodes.
// The ModuleRecord is embedded in, and lives exactly as long as, its module
// object; ModuleInfo, PinInfo and host events are owned by the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "se_sdk/HostCallback.h"

namespace se_sdk {

inline constexpr std::uint32_t kModuleMagic = 0x5345507Bu;  // bytes 7B 50 45 53

enum ModuleOpcode : std::int32_t {
    SEMOD_OPEN = 0,
    SEMOD_CLOSE = 1,
    SEMOD_SET_SAMPLE_RATE = 2,
    SEMOD_SET_BLOCK_SIZE = 3,
    SEMOD_QUERY4 = 4,
    SEMOD_QUERY5 = 5,
    SEMOD_GET_PIN_INFO = 6,
    SEMOD_ADD_EVENT = 7,
    SEMOD_RESUME = 8,
    SEMOD_GET_MODULE_PROPERTIES = 9,
    SEMOD_QUEUE_EMPTY = 10,
    SEMOD_GET_VERSION = 11,
    SEMOD_HOST_COMMAND = 12,       // generation 2
    SEMOD_GET_PROCESS_INFO = 13,   // generation 2
};

inline constexpr std::int32_t kGeneration1Version = 1001;

enum PinDirection : std::int32_t {
    DIRECTION_IN = 0,
    DIRECTION_OUT = 1,
    DIRECTION_PARAMETER = 3,  // a setting the module treats like an input
};

enum PinFlag : std::int32_t {
    PIN_FLAG_REPEATING = 0x8,
    PIN_FLAG_SKIP = 0x400,    // generation 2
    PIN_FLAG_KEEP = 0x8000,   // generation 2
};

struct ModuleRecord;

// [host thread or audio thread, created] Record dispatcher entry.
using DispatcherEntry = HostWord(SE_CDECL*)(ModuleRecord* record, std::int32_t opcode,
                                           std::int32_t index, HostWord value, void* ptr,
                                           float opt);
// [audio thread, open] Record process entry; sampleFrames >= 1.
using ProcessEntry = void(SE_CDECL*)(ModuleRecord* record, std::int32_t bufferOffset,
                                     std::int32_t sampleFrames);

// Generation 1: 108 bytes, 27 words.
struct ModuleRecord {
    std::uint32_t magic;            // kModuleMagic
    DispatcherEntry dispatcher;
    std::int32_t reserved8[6];      // 0
    void* object;                   // the module object embedding this record
    std::int32_t reserved36;        // 0
    std::int32_t reserved40;        // 1
    ProcessEntry process;
    std::int32_t reserved48[15];    // 0
};

// Filled by the module; the texts are constants of the library.
struct ModuleInfo {
    const char* name;
    const char* id;
    const char* about;
    HostWord reserved12;
    HostWord reserved16;
    std::int32_t version;  // generation 2 only
};

// 32 bytes, one pin's description.
struct PinInfo {
    void* variable;  // the module variable bound to the pin, or null
    std::int32_t direction;
    std::int32_t datatype;
    const char* name;
    const char* default_text;
    const char* extra_text;
    std::int32_t flags;
    std::int32_t reserved28;
};

// Five words, copied (generation 1) or read during the call (generation 2).
struct HostEvent {
    std::uint32_t time_stamp;
    std::int32_t event_type;
    std::int32_t value;
    std::int32_t value2;
    HostWord extra;  // a pin index or an address, by kind
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ModuleRecord) == 108);
static_assert(offsetof(ModuleRecord, magic) == 0);
static_assert(offsetof(ModuleRecord, dispatcher) == 4);
static_assert(offsetof(ModuleRecord, reserved8) == 8);
static_assert(offsetof(ModuleRecord, object) == 32);
static_assert(offsetof(ModuleRecord, reserved36) == 36);
static_assert(offsetof(ModuleRecord, reserved40) == 40);
static_assert(offsetof(ModuleRecord, process) == 44);
static_assert(offsetof(ModuleRecord, reserved48) == 48);

static_assert(sizeof(ModuleInfo) == 24);
static_assert(offsetof(ModuleInfo, name) == 0);
static_assert(offsetof(ModuleInfo, id) == 4);
static_assert(offsetof(ModuleInfo, about) == 8);
static_assert(offsetof(ModuleInfo, version) == 20);

static_assert(sizeof(PinInfo) == 32);
static_assert(offsetof(PinInfo, variable) == 0);
static_assert(offsetof(PinInfo, direction) == 4);
static_assert(offsetof(PinInfo, datatype) == 8);
static_assert(offsetof(PinInfo, name) == 12);
static_assert(offsetof(PinInfo, default_text) == 16);
static_assert(offsetof(PinInfo, extra_text) == 20);
static_assert(offsetof(PinInfo, flags) == 24);
static_assert(offsetof(PinInfo, reserved28) == 28);

static_assert(sizeof(HostEvent) == 20);
static_assert(offsetof(HostEvent, time_stamp) == 0);
static_assert(offsetof(HostEvent, event_type) == 4);
static_assert(offsetof(HostEvent, value) == 8);
static_assert(offsetof(HostEvent, value2) == 12);
static_assert(offsetof(HostEvent, extra) == 16);
#endif

}  // namespace se_sdk

namespace se_sdk {
// [host thread] The generation-1 export "main": creates one instance and
// answers its record, or null when no memory could be had.
using MainExport = ModuleRecord*(SE_CDECL*)(HostCallback callback);
}  // namespace se_sdk
