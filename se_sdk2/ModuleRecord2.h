// The generation-2 record the host reads, ProcessInfo, and the two exports.
// The ModuleRecord is embedded in, and lives exactly as long as, its module
// object. ModuleInfo, PinInfo and host events are the generation-1 records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace se_sdk2 {

using se_sdk::HostCallback;
using se_sdk::HostEvent;
using se_sdk::HostWord;

inline constexpr std::int32_t kGeneration2Version = 2230;

struct ModuleRecord;

// [host thread or audio thread, created] Record dispatcher entry; takes the record.
using DispatcherEntry = HostWord(SE_CDECL*)(ModuleRecord* record, std::int32_t opcode,
                                           std::int32_t index, HostWord value, void* ptr,
                                           float opt);
// [audio thread, open] The current process routine itself; takes the record's object.
using ProcessRoutine = void(SE_CDECL*)(void* object, std::int32_t bufferOffset,
                                       std::int32_t sampleFrames);
// [audio thread, open] Record event entry; takes the record's object. The
// event is read during the call only.
using EventEntry = void(SE_CDECL*)(void* object, const HostEvent* event);
// Routine named by an EVENT_MEMBER_CALL: takes the module object.
using MemberRoutine = void(SE_CDECL*)(void* object);

// 48 bytes, 12 words.
struct ModuleRecord {
    std::uint32_t magic;  // se_sdk::kModuleMagic
    std::int32_t reserved4;  // 1
    HostWord hostData;  // makeModule's fourth argument
    void* object;
    std::int32_t reserved16;  // 0
    DispatcherEntry dispatcher;
    ProcessRoutine process;
    EventEntry eventHandler;
    std::int32_t reserved32[4];  // 0
};

// The current process routine as the host reads it through ProcessInfo:
// the entry address, then three words that are always 0.
struct ProcessFunction {
    ProcessRoutine entry;
    std::int32_t zero[3];
};

// Answer to SEMOD_GET_PROCESS_INFO: 1, sizeof(ProcessFunction), the asking
// module's ProcessFunction, 0.
struct ProcessInfo {
    std::int32_t one;
    std::int32_t size;
    ProcessFunction* function;
    std::int32_t zero;
};

// [host thread] Describes module `index` without creating it; writes version always.
using GetModulePropertiesExport = std::int32_t(SE_CDECL*)(std::int32_t index,
                                                          se_sdk::ModuleInfo* info);
// [host thread] Creates module `index` of `kind` 1; null on refusal or no memory.
using MakeModuleExport = ModuleRecord*(SE_CDECL*)(std::int32_t index, std::int32_t kind,
                                                  HostCallback callback, HostWord hostData);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ModuleRecord) == 48);
static_assert(offsetof(ModuleRecord, magic) == 0);
static_assert(offsetof(ModuleRecord, reserved4) == 4);
static_assert(offsetof(ModuleRecord, hostData) == 8);
static_assert(offsetof(ModuleRecord, object) == 12);
static_assert(offsetof(ModuleRecord, reserved16) == 16);
static_assert(offsetof(ModuleRecord, dispatcher) == 20);
static_assert(offsetof(ModuleRecord, process) == 24);
static_assert(offsetof(ModuleRecord, eventHandler) == 28);
static_assert(offsetof(ModuleRecord, reserved32) == 32);
static_assert(sizeof(ProcessFunction) == 16);
static_assert(sizeof(ProcessInfo) == 16);
static_assert(offsetof(ProcessInfo, function) == 8);
#endif

}  // namespace se_sdk2
