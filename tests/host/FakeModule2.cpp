/*
 * A hand-built generation-2 module for host tests. The properties entry describes one module at
 * index 0, and the make entry allocates a FakeModule2 whose record's object points back at it. The
 * dispatcher reads the pin count and input buffer on open, selects the pass-through routine,
 * deletes the module on close, logs resumes and answers pin info from a fixed five-row table. The
 * process routines copy or negate input into output over the asked range, and the event handler
 * logs each event with the host's clock. On 32-bit Windows x86, every entry handed to the host
 * goes through an alignment shim.
 */
#include "FakeModule2.h"

#include <cstring>
#include <new>

#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"

using se_sdk::HostEvent;
using se_sdk::HostWord;

extern "C" {
std::int32_t SE_CDECL host_test_GetProperties(std::int32_t index,
                                              se_sdk::ModuleInfo* info) noexcept;
se_sdk2::ModuleRecord* SE_CDECL host_test_MakeModule(std::int32_t index, std::int32_t kind,
                                                  se_sdk::HostCallback callback,
                                                  HostWord hostData) noexcept;
HostWord SE_CDECL host_test_Dispatcher(se_sdk2::ModuleRecord* record, std::int32_t opcode,
                                       std::int32_t index, HostWord value, void* ptr,
                                       float opt) noexcept;
void SE_CDECL host_test_Pass(void* object, std::int32_t offset, std::int32_t frames) noexcept;
void SE_CDECL host_test_Invert(void* object, std::int32_t offset, std::int32_t frames) noexcept;
void SE_CDECL host_test_Event(void* object, const HostEvent* event) noexcept;
}

#if defined(_WIN32) && defined(__i386__)
// Each shim notes the stack alignment at entry (AlignmentProbe.h) and jumps
// on to its entry.
extern "C" {
std::int32_t SE_CDECL host_test_GetPropertiesShim(std::int32_t, se_sdk::ModuleInfo*) noexcept;
se_sdk2::ModuleRecord* SE_CDECL host_test_MakeModuleShim(std::int32_t, std::int32_t,
                                                      se_sdk::HostCallback, HostWord) noexcept;
HostWord SE_CDECL host_test_DispatcherShim(se_sdk2::ModuleRecord*, std::int32_t, std::int32_t,
                                           HostWord, void*, float) noexcept;
void SE_CDECL host_test_PassShim(void*, std::int32_t, std::int32_t) noexcept;
void SE_CDECL host_test_InvertShim(void*, std::int32_t, std::int32_t) noexcept;
void SE_CDECL host_test_EventShim(void*, const HostEvent*) noexcept;
}
// clang-format off
#define HOST_TEST_SHIM(name)                    \
    ".globl _" #name "Shim\n"                   \
    "_" #name "Shim:\n"                         \
    "    movl %esp, %eax\n"                     \
    "    andl $15, %eax\n"                      \
    "    orl %eax, _host_test_alignment_bits\n" \
    "    incl _host_test_entry_count\n"         \
    "    jmp _" #name "\n"
// These shims add to the same alignment word and entry count as AlignmentProbe's shims, so one
// reset covers both.
__asm__(".text\n"
        HOST_TEST_SHIM(host_test_GetProperties)
        HOST_TEST_SHIM(host_test_MakeModule)
        HOST_TEST_SHIM(host_test_Dispatcher)
        HOST_TEST_SHIM(host_test_Pass)
        HOST_TEST_SHIM(host_test_Invert)
        HOST_TEST_SHIM(host_test_Event));
// clang-format on
#define HOST_TEST_ENTRY(name) (&name##Shim)
#else
#define HOST_TEST_ENTRY(name) (&name)
#endif

namespace host_test {
namespace {

// Valid because MakeModule sets record.object to the module itself.
FakeModule2* FromObject(void* object) { return static_cast<FakeModule2*>(object); }

// If the routine is already installed, nothing changes and the host is not called, as with a mode
// change to 0 while Pass runs. Otherwise process is stored first, so the host already sees the new
// routine during SEHOST_PROCESS_CHANGED.
void Select(FakeModule2* module, se_sdk2::ProcessRoutine routine) {
    if (module->record.process == routine) return;
    module->record.process = routine;
    module->callback(&module->record, se_sdk::SEHOST_PROCESS_CHANGED, 0, 0, nullptr, 0.0f);
}

// The call is logged before any sample is written. It writes sign * input[i] for i in [offset,
// offset + frames): offset 2 with 3 frames writes positions 2, 3 and 4, and zero or negative
// frames write nothing. input is set on SEMOD_OPEN and output through pin 2's variable, so both
// must be in place before this runs.
void Produce(void* object, std::int32_t offset, std::int32_t frames, float sign,
             FakeCall::Kind kind) {
    FakeModule2* module = FromObject(object);
    module->calls.push_back({kind, offset, frames, {}, 0});
    for (std::int32_t i = offset; i < offset + frames; ++i)
        module->output[i] = sign * module->input[i];
}

}  // namespace

// Only the two module-level entries are given. The dispatcher, event handler and process routines
// reach the host through the record.
host::Entries FakeModule2::Entries() {
    host::Entries entries;
    entries.generation = host::Generation::Two;
    entries.getModuleProperties = HOST_TEST_ENTRY(host_test_GetProperties);
    entries.makeModule = HOST_TEST_ENTRY(host_test_MakeModule);
    return entries;
}

FakeModule2* FakeModule2::FromRecord(void* record) {
    return FromObject(static_cast<se_sdk2::ModuleRecord*>(record)->object);
}

}  // namespace host_test

using host_test::FakeCall;
using host_test::FakeModule2;

extern "C" std::int32_t SE_CDECL host_test_GetProperties(std::int32_t index,
                                                         se_sdk::ModuleInfo* info) noexcept {
    // The version is filled in even for an index that has no module, before 0 is returned.
    info->version = se_sdk2::kGeneration2Version;
    if (index != 0) return 0;
    info->name = "Fake2";
    info->id = "host test Fake2";
    info->about = "a generation-2 module made by hand";
    return 1;
}

extern "C" se_sdk2::ModuleRecord* SE_CDECL host_test_MakeModule(std::int32_t index, std::int32_t kind,
                                                             se_sdk::HostCallback callback,
                                                             HostWord hostData) noexcept {
    // Only index 0 with kind 1 gets a module. nothrow new turns an allocation failure into a null
    // result instead of an exception leaving this noexcept entry.
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) FakeModule2;
    if (module == nullptr) return nullptr;
    // Zeroing leaves process null until SEMOD_OPEN selects Pass, so that first Select always
    // notifies the host.
    std::memset(&module->record, 0, sizeof module->record);
    module->record.magic = se_sdk::kModuleMagic;
    module->record.reserved4 = 1;
    module->record.hostData = hostData;
    module->record.object = module;
    module->record.dispatcher = HOST_TEST_ENTRY(host_test_Dispatcher);
    module->record.eventHandler = HOST_TEST_ENTRY(host_test_Event);
    module->callback = callback;
    return &module->record;
}

extern "C" HostWord SE_CDECL host_test_Dispatcher(se_sdk2::ModuleRecord* record, std::int32_t opcode,
                                                  std::int32_t index, HostWord, void* ptr,
                                                  float) noexcept {
    FakeModule2* module = FakeModule2::FromRecord(record);
    switch (opcode) {
        case se_sdk::SEMOD_OPEN: {
            // Asks for the pin count, then buffer 0, through the record the host passed. Select
            // comes after both, so the input is set before the host hears that Pass is installed.
            module->pinCount = static_cast<std::int32_t>(
                module->callback(record, se_sdk::SEHOST_PIN_COUNT, 0, 0, nullptr, 0.0f));
            module->input = reinterpret_cast<float*>(
                module->callback(record, se_sdk::SEHOST_PIN_BUFFER, 0, 0, nullptr, 0.0f));
            host_test::Select(module, HOST_TEST_ENTRY(host_test_Pass));
            return 0;
        }
        case se_sdk::SEMOD_CLOSE:
            // The record lives inside the module, so neither may be used after this returns 1.
            delete module;
            return 1;
        case se_sdk::SEMOD_RESUME:
            module->calls.push_back({FakeCall::Resume, 0, 0, {}, 0});
            return 0;
        case se_sdk::SEMOD_GET_PIN_INFO: {
            struct Row {
                const char* name;
                std::int32_t direction;
                std::int32_t datatype;
                std::int32_t flags;
            };
            static const Row rows[] = {
                {"In", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, 0},
                {"Hidden", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_LIST, se_sdk::PIN_FLAG_SKIP},
                {"Out", se_sdk::DIRECTION_OUT, se_sdk::DATATYPE_AUDIO, 0},
                {"Mode", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_LIST, 0},
                {"Aux", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, se_sdk::PIN_FLAG_REPEATING},
            };
            // An index outside 0 to 4 gets 0, and info is left untouched.
            if (index < 0 || index >= 5) return 0;
            auto* info = static_cast<se_sdk::PinInfo*>(ptr);
            info->name = rows[index].name;
            info->direction = rows[index].direction;
            info->datatype = rows[index].datatype;
            info->flags = rows[index].flags;
            // Only Out gets a variable, so output is the single buffer address the host writes.
            // Every other row leaves info->variable as the caller set it.
            if (index == 2) info->variable = &module->output;
            return 1;
        }
        default:
            return 0;
    }
}

extern "C" void SE_CDECL host_test_Pass(void* object, std::int32_t offset,
                                        std::int32_t frames) noexcept {
    host_test::Produce(object, offset, frames, 1.0f, FakeCall::Pass);
}

extern "C" void SE_CDECL host_test_Invert(void* object, std::int32_t offset,
                                          std::int32_t frames) noexcept {
    host_test::Produce(object, offset, frames, -1.0f, FakeCall::Invert);
}

extern "C" void SE_CDECL host_test_Event(void* object, const HostEvent* event) noexcept {
    FakeModule2* module = host_test::FromObject(object);
    // The clock is requested on every event, before the log entry, and stored beside a copy of the
    // event.
    const auto clock = static_cast<std::uint32_t>(
        module->callback(&module->record, se_sdk::SEHOST_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f));
    module->calls.push_back({FakeCall::Event, 0, 0, *event, clock});
    // A change on the mode pin picks Invert for a nonzero value2 and Pass for zero. Select skips
    // the host call when that routine is already installed.
    if (event->event_type == se_sdk::EVENT_PIN_CHANGE && event->extra == FakeModule2::kModePin) {
        host_test::Select(module, event->value2 != 0 ? HOST_TEST_ENTRY(host_test_Invert)
                                                     : HOST_TEST_ENTRY(host_test_Pass));
    }
    if (event->event_type == se_sdk::EVENT_HOST_MESSAGE &&
        event->value == FakeModule2::kSleepMessage) {
        module->callback(&module->record, se_sdk::SEHOST_SLEEP, 0, 0, nullptr, 0.0f);
    }
}
