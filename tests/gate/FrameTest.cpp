// The generation-2 frame through a test module linked into this program:
// the record and its entries, the dispatcher's opcode table, events, the
// announcement of routine changes, ProcessInfo and the pin enumeration with
// the skip, keep and repeat flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LoggingHost.h"
#include "ProbeModule.h"

namespace gate_test {
namespace {

using namespace se_sdk;
using se_sdk2::ModuleRecord;
using gate::SEModule_base2;

// The second field of each Description is the pin flags, as the enumeration cases below use it;
// zero means none of skip, keep or repeat is set.
constexpr Description kAudio{DATATYPE_AUDIO, 0, true};
constexpr Description kWord{DATATYPE_WORD32, 0, true};
constexpr Description kList{DATATYPE_LIST, 0, true};

// Calls through the record's own dispatcher pointer and passes the record as the first argument,
// so each test reaches the module only through the record. Arguments an opcode does not use
// default to zero.
HostWord CallDispatcher(ModuleRecord* record, std::int32_t opcode, std::int32_t index = 0,
                        HostWord value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

// The HostEvent takes the time first, then the type and its three values. Unlike the dispatcher,
// the event handler is given record->object rather than the record.
void SendEvent(ModuleRecord* record, std::int32_t type, std::int32_t value, std::int32_t value2,
               HostWord extra, std::uint32_t time = 0) {
    const HostEvent event{time, type, value, value2, extra};
    record->eventHandler(record->object, &event);
}

// The tests set the pin count this host answers, and read the calls that modules built with
// LoggingHost::Callback have logged here.
class FrameTest : public ::testing::Test {
protected:
    LoggingHost host;
};

TEST_F(FrameTest, ConstructionFillsTheRecordAndCallsNoHost) {
    // Any distinct address will do. A match below proves the constructor stored the value it was
    // given, not a default.
    int anchor = 0;
    const auto hostData = reinterpret_cast<HostWord>(&anchor);
    ProbeModule module(&LoggingHost::Callback, {}, hostData);
    const ModuleRecord& r = *module.getRecord();

    EXPECT_EQ(r.magic, 0x5345507Bu);
    EXPECT_EQ(r.reserved4, 1);
    EXPECT_EQ(r.hostData, hostData);
    // The object must be the address of the SEModule_base2 subobject, because handlers receive
    // record->object. Casting through the base keeps the check right even if that base does not
    // sit at offset zero in ProbeModule.
    EXPECT_EQ(r.object, static_cast<void*>(static_cast<SEModule_base2*>(&module)));
    EXPECT_EQ(r.reserved16, 0);
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_EQ(r.process, &SEModule_base2::DefaultProcess);
    EXPECT_NE(r.eventHandler, nullptr);
    for (std::int32_t word : r.reserved32) EXPECT_EQ(word, 0);

    // The ProcessFunction entry mirrors record->process from the start, and its padding words are
    // zero.
    EXPECT_EQ(module.getProcessFunction().entry, &SEModule_base2::DefaultProcess);
    for (std::int32_t word : module.getProcessFunction().zero) EXPECT_EQ(word, 0);
    // These are the defaults before any SET opcode arrives.
    EXPECT_EQ(module.SampleRate(), 44100.0f);
    EXPECT_EQ(module.BlockSize(), 1024);
    EXPECT_EQ(module.getPinCount(), 0);
    // Building the record must not call the host at all, not even for the pin count; that call
    // waits for SEMOD_OPEN.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FrameTest, DispatcherMapsEachOpcode) {
    // The host will answer SEHOST_PIN_COUNT with 2, matching the two descriptions.
    host.pinCount = 2;
    ProbeModule module(&LoggingHost::Callback, {kAudio, kAudio});
    ModuleRecord* record = module.getRecord();

    EXPECT_EQ(CallDispatcher(record, SEMOD_OPEN), 0);
    EXPECT_EQ(host.Opcodes(), std::vector<std::int32_t>{SEHOST_PIN_COUNT}) << "no clock is asked";
    EXPECT_EQ(module.getPinCount(), 2);

    // The sample rate arrives in the float argument and the block size in the value argument.
    EXPECT_EQ(CallDispatcher(record, SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(module.SampleRate(), 48000.0f);
    EXPECT_EQ(CallDispatcher(record, SEMOD_SET_BLOCK_SIZE, 0, 256), 0);
    EXPECT_EQ(module.BlockSize(), 256);

    PinInfo info{};
    // GET_PIN_INFO answers 1 only for an index in 0..count-1 with a record to fill. Index 2 equals
    // the count, and -1 and a null pointer are refused with 0.
    EXPECT_EQ(CallDispatcher(record, SEMOD_GET_PIN_INFO, 1, 0, &info), 1);
    EXPECT_EQ(info.datatype, DATATYPE_AUDIO);
    EXPECT_EQ(CallDispatcher(record, SEMOD_GET_PIN_INFO, 2, 0, &info), 0);
    EXPECT_EQ(CallDispatcher(record, SEMOD_GET_PIN_INFO, -1, 0, &info), 0);
    EXPECT_EQ(CallDispatcher(record, SEMOD_GET_PIN_INFO, 0, 0, nullptr), 0) << "no record to fill";

    // Every RESUME calls Resume, whatever its index. Only the positive index 5 also calls
    // ResumeIndex, after Resume, as the operations list shows.
    EXPECT_EQ(CallDispatcher(record, SEMOD_RESUME, 0), 0);
    EXPECT_EQ(CallDispatcher(record, SEMOD_RESUME, -3), 0);
    EXPECT_EQ(CallDispatcher(record, SEMOD_RESUME, 5), 0);
    int target = 0;
    // OnHostCommand receives the value before the index ("7 3"), and the pointer argument is kept
    // as commandPtr.
    EXPECT_EQ(CallDispatcher(record, SEMOD_HOST_COMMAND, 3, 7, &target), 0);
    EXPECT_EQ(module.operations, (std::vector<std::string>{"Resume", "Resume", "Resume",
                                                           "ResumeIndex 5", "OnHostCommand 7 3"}));
    EXPECT_EQ(module.commandPtr, &target);

    // Opcodes this generation does not have: 0 and no effect.
    module.operations.clear();
    host.calls.clear();
    // A real pin-change event is passed as the pointer, so an opcode that read it as an event
    // would leave a notification behind.
    HostEvent event{0, EVENT_PIN_CHANGE, 2, 0, 0};
    for (std::int32_t opcode : {4, 5, 7, 9, 10, 11, 14, 1000, -1}) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(CallDispatcher(record, opcode, 5, 9, &event, 1.0f), 0);
    }
    EXPECT_TRUE(module.operations.empty());
    EXPECT_TRUE(module.notifications.empty()) << "opcode 7 adds no event";
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(module.SampleRate(), 48000.0f);
    EXPECT_EQ(module.BlockSize(), 256);
    // The unknown opcodes left the rate, the size and the routine as the earlier opcodes set them.
    EXPECT_EQ(record->process, &SEModule_base2::DefaultProcess);
}

TEST_F(FrameTest, CloseRunsCloseDestroysTheModuleAndLeavesOthers) {
    // Both modules share one counter, so its value tells how many have been destroyed.
    int destroyed = 0;
    auto* first = new ProbeModule(&LoggingHost::Callback, {kAudio}, 0, &destroyed);
    auto* second = new ProbeModule(&LoggingHost::Callback, {kAudio}, 0, &destroyed);
    host.pinCount = 1;
    // Only the second module is opened; the first is closed without ever being opened.
    CallDispatcher(second->getRecord(), SEMOD_OPEN);

    // CLOSE answers 1 and destroys the module, so `first` must not be touched after this call.
    EXPECT_EQ(CallDispatcher(first->getRecord(), SEMOD_CLOSE), 1);
    EXPECT_EQ(destroyed, 1);

    // The second module must still take opcodes and events after the first is gone, which shows
    // the two share nothing that CLOSE tore down.
    ModuleRecord* record = second->getRecord();
    EXPECT_EQ(CallDispatcher(record, SEMOD_SET_BLOCK_SIZE, 0, 64), 0);
    EXPECT_EQ(second->BlockSize(), 64);
    SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 0, 0);
    ASSERT_EQ(second->notifications.size(), 1u);
    EXPECT_EQ(CallDispatcher(record, SEMOD_CLOSE), 1);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(FrameTest, ProcessInfoIsOneRecordPointingAtTheAskingModule) {
    ProbeModule a(&LoggingHost::Callback);
    ProbeModule b(&LoggingHost::Callback);
    // a runs RoutineA while b keeps the default. The one shared info record must therefore show
    // the routine of whichever module asked last.
    a.SelectProcessRoutine(&ProbeModule::RoutineA);
    // This drops the SEHOST_PROCESS_CHANGED that SelectProcessRoutine sent, so the final check
    // sees only what the asking did.
    host.calls.clear();

    // The opcode returns the ProcessInfo address packed into the HostWord result.
    const auto* infoA = reinterpret_cast<const se_sdk2::ProcessInfo*>(
        CallDispatcher(a.getRecord(), SEMOD_GET_PROCESS_INFO));
    ASSERT_NE(infoA, nullptr);
    EXPECT_EQ(infoA->one, 1);
    EXPECT_EQ(infoA->size, static_cast<std::int32_t>(sizeof(se_sdk2::ProcessFunction)));
    EXPECT_EQ(infoA->zero, 0);
    ASSERT_EQ(infoA->function, &a.getProcessFunction());
    EXPECT_EQ(infoA->function->entry, a.getRecord()->process);
    for (std::int32_t word : infoA->function->zero) EXPECT_EQ(word, 0);

    const auto* infoB = reinterpret_cast<const se_sdk2::ProcessInfo*>(
        CallDispatcher(b.getRecord(), SEMOD_GET_PROCESS_INFO));
    // Both asks return the same address, and its function field is rewritten on each ask. After b
    // asks, infoA->function also points at b's ProcessFunction.
    EXPECT_EQ(infoB, infoA) << "one record for the library";
    EXPECT_EQ(infoB->function, &b.getProcessFunction());
    EXPECT_EQ(infoB->function->entry, &SEModule_base2::DefaultProcess);
    EXPECT_TRUE(host.calls.empty()) << "answering asks the host nothing";
}

TEST_F(FrameTest, SelectProcessRoutineAnnouncesEachChangeAfterTheRecordHoldsIt) {
    ProbeModule module(&LoggingHost::Callback);
    ModuleRecord* record = module.getRecord();

    module.SelectProcessRoutine(&ProbeModule::RoutineA);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, SEHOST_PROCESS_CHANGED);
    EXPECT_EQ(host.calls[0].record, record);
    EXPECT_EQ(host.calls[0].index, 0);
    EXPECT_EQ(host.calls[0].value, 0);
    EXPECT_EQ(host.calls[0].ptr, nullptr);
    EXPECT_EQ(host.calls[0].opt, 0.0f);
    // processAtCall is the record's routine at the moment the callback ran, so the host already
    // finds the new routine in the record when it hears of the change.
    EXPECT_EQ(host.calls[0].processAtCall, &ProbeModule::RoutineA);
    EXPECT_EQ(record->process, &ProbeModule::RoutineA);
    EXPECT_EQ(module.getProcessFunction().entry, &ProbeModule::RoutineA);

    // Selecting the routine already in force sends no announcement.
    module.SelectProcessRoutine(&ProbeModule::RoutineA);
    EXPECT_EQ(host.calls.size(), 1u) << "the routine in force: nothing sent";

    module.SelectProcessRoutine(&ProbeModule::RoutineB);
    // Going back to DefaultProcess counts as a change like any other.
    module.SelectProcessRoutine(&SEModule_base2::DefaultProcess);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[1].processAtCall, &ProbeModule::RoutineB);
    EXPECT_EQ(host.calls[2].processAtCall, &SEModule_base2::DefaultProcess);

    ProbeModule orphan(nullptr);
    // With no callback the record is still updated; only the announcement is skipped.
    orphan.SelectProcessRoutine(&ProbeModule::RoutineB);
    EXPECT_EQ(orphan.getRecord()->process, &ProbeModule::RoutineB);
    EXPECT_EQ(host.calls.size(), 3u) << "no callback: nothing sent";
}

TEST_F(FrameTest, PinChangeSetsStatusOnlyAndResetsAOneOffChange) {
    host.pinCount = 2;
    ProbeModule module(&LoggingHost::Callback, {kWord, kList});
    ModuleRecord* record = module.getRecord();
    CallDispatcher(record, SEMOD_OPEN);
    host.calls.clear();

    // The pin index travels in the last field: with extra 0 the change is for pin 0, and with
    // extra 1 for pin 1. value2 carries nothing the frame stores.
    SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_ONE_CHANGE, 0x12345678, 0);
    SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 3, 1);
    ASSERT_EQ(module.notifications.size(), 2u);
    EXPECT_EQ(module.notifications[0].pin, 0);
    // Inside the handler the one-off status is still visible. Once the call returns, the pin drops
    // back to static, as the check on pin 0 below shows.
    EXPECT_EQ(module.notifications[0].status, PIN_STATUS_ONE_CHANGE) << "seen during the call";
    EXPECT_EQ(module.notifications[1].pin, 1);
    EXPECT_EQ(module.notifications[1].status, PIN_STATUS_STREAMING);
    EXPECT_EQ(module.getPin(0)->m_status, PIN_STATUS_STATIC) << "reset after the call";
    EXPECT_EQ(module.getPin(1)->m_status, PIN_STATUS_STREAMING);
    // Pin 0 has value2 0x12345678, yet the variable keeps its marker, so the event writes no value
    // into the bound variable.
    EXPECT_EQ(module.variables[0], ProbeModule::kUntouched) << "no value is stored";
    EXPECT_EQ(module.variables[1], ProbeModule::kUntouched);
    EXPECT_TRUE(host.calls.empty()) << "never SEHOST_PIN_VALUE";
}

TEST_F(FrameTest, PinChangesOutsideTheBoundPinsAreIgnored) {
    // Before open there are no pins at all.
    host.pinCount = 3;
    ProbeModule module(&LoggingHost::Callback, {kWord});
    ModuleRecord* record = module.getRecord();
    // Before OPEN no pins are bound, so even pin 0 is ignored.
    SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 0, 0);
    EXPECT_TRUE(module.notifications.empty());

    // After open: pin 0 is bound; pins 1 and 2 are counted but undescribed.
    CallDispatcher(record, SEMOD_OPEN);
    ASSERT_EQ(module.getPinCount(), 3);
    // Three pins are counted but only one is described, so only pin 0 has an SEPin.
    EXPECT_EQ(module.getBoundPinCount(), 1);
    // These indices cover counted-but-unbound pins (1, 2), the pin count itself (3), a negative
    // index and a far-out one. None of them may reach the module.
    for (HostWord index :
         {HostWord{1}, HostWord{2}, HostWord{3}, HostWord{-1}, HostWord{1} << 20}) {
        SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 0, index);
    }
    EXPECT_TRUE(module.notifications.empty());
    EXPECT_EQ(module.getPin(1), nullptr);
    EXPECT_EQ(module.getPin(-1), nullptr);
    // Pin 0 still reaches the module after all the rejected indices.
    SendEvent(record, EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 0, 0);
    EXPECT_EQ(module.notifications.size(), 1u);
}

TEST_F(FrameTest, OtherEventKinds) {
    ProbeModule module(&LoggingHost::Callback);
    ModuleRecord* record = module.getRecord();

    // The logged fields are the event time, the value, and value2 cut to its low 16 bits.
    SendEvent(record, EVENT_HOST_MESSAGE, -7, 0x12345678, 0, 4000);
    // 0x7FFFFFFF keeps 0xFFFF as its low half, and this arrives as -1, so the 16 bits are read as
    // signed.
    SendEvent(record, EVENT_HOST_MESSAGE, 1, 0x7FFFFFFF, 0, 5);
    EXPECT_EQ(module.operations,
              (std::vector<std::string>{"OnHostMessage 4000 -7 22136", "OnHostMessage 5 1 -1"}))
        << "the low 16 bits of value2";

    // A member-call event carries the routine's address in its extra field, and the frame calls
    // that routine on the module.
    const se_sdk2::MemberRoutine routine = &ProbeModule::CountMemberCall;
    SendEvent(record, EVENT_MEMBER_CALL, 0, 0, reinterpret_cast<HostWord>(routine));
    EXPECT_EQ(module.memberCalls, 1);
    SendEvent(record, EVENT_MEMBER_CALL, 0, 0, 0);
    EXPECT_EQ(module.memberCalls, 1) << "a null address calls nothing";

    // Kinds this generation does not have, the old deferred call (3) among them.
    module.operations.clear();
    // The routine address is passed again with every unknown type, so a type that ran it would
    // raise memberCalls above 1.
    for (std::int32_t type : {1, 3, 20, 22, -1}) {
        SendEvent(record, type, 1, 2, reinterpret_cast<HostWord>(routine));
    }
    EXPECT_EQ(module.memberCalls, 1);
    EXPECT_TRUE(module.operations.empty());
    EXPECT_TRUE(module.notifications.empty());
    EXPECT_TRUE(host.calls.empty());
}

// One row per enumeration: descriptions, the host's count, the indices the
// module is asked for, and per host pin the description it is bound from
// (-1 unbound, -2 repeated from the last description: own storage).
TEST_F(FrameTest, PinEnumerationWithSkipKeepAndRepeat) {
    // Flags can be combined. Skip drops a description unless keep is also set; repeat extends the
    // last description over the host's remaining pins.
    constexpr std::int32_t kSkip = PIN_FLAG_SKIP;
    constexpr std::int32_t kKeep = PIN_FLAG_KEEP;
    constexpr std::int32_t kRepeat = PIN_FLAG_REPEATING;
    const Description a{DATATYPE_AUDIO, 0, true};
    const Description c{DATATYPE_LIST, 0, true};
    // Each case is read as in this example. With descriptions {a, skipped word, c} and 2 host
    // pins, pin 0 binds to a and pin 1 to c. The asked lists show indices requested from 0 upward
    // until one is refused, then the index just below it once more: plain gives 0,1,2,3,2, and
    // with nothing described, 0 then -1.
    struct Case {
        const char* name;
        std::vector<Description> descriptions;
        std::int32_t hostCount;
        std::vector<std::int32_t> asked;
        std::vector<std::int32_t> boundFrom;
    } cases[] = {
        {"plain", {a, kWord, c}, 3, {0, 1, 2, 3, 2}, {0, 1, 2}},
        {"skipped description consumes no pin",
         {a, {DATATYPE_WORD32, kSkip, true}, c},
         2,
         {0, 1, 2, 3, 2},
         {0, 2}},
        {"skip with keep binds",
         {a, {DATATYPE_WORD32, kSkip | kKeep, true}, c},
         2,
         {0, 1, 2, 1},
         {0, 1}},
        {"keep alone binds", {a, {DATATYPE_WORD32, kKeep, true}}, 2, {0, 1, 2, 1}, {0, 1}},
        {"first description skipped", {{DATATYPE_WORD32, kSkip, true}, a}, 1, {0, 1, 2, 1}, {1}},
        {"repeating last", {a, {DATATYPE_WORD32, kRepeat, true}}, 4, {0, 1, 2, 1}, {0, 1, -2, -2}},
        {"repeating last but skipped",
         {a, {DATATYPE_WORD32, kRepeat | kSkip, true}},
         4,
         {0, 1, 2, 1},
         {0, -1, -1, -1}},
        {"repeating, skipped, kept",
         {a, {DATATYPE_WORD32, kRepeat | kSkip | kKeep, true}},
         3,
         {0, 1, 2, 1},
         {0, 1, -2}},
        {"host counts more, no repeat", {a}, 3, {0, 1, 0}, {0, -1, -1}},
        {"more descriptions than pins", {a, kWord, c}, 2, {0, 1, 2, 1}, {0, 1}},
        {"no host pins", {a}, 0, {0, -1}, {}},
        {"nothing described", {}, 2, {0, -1}, {-1, -1}},
    };
    // Each case builds a fresh module, so no binding carries over from the case before.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        host.pinCount = tc.hostCount;
        host.calls.clear();
        ProbeModule module(&LoggingHost::Callback, tc.descriptions);
        // Open is called directly here rather than through the dispatcher, so only the pin-count
        // query reaches the host.
        module.Open();
        EXPECT_EQ(module.askedPinInfo, tc.asked);
        EXPECT_EQ(module.getPinCount(), tc.hostCount);
        if (tc.hostCount == 0) {
            // With no host pins the pin array is never allocated.
            EXPECT_EQ(module.Pins(), nullptr);
        }

        // This counts the entries that are not -1, to compare with the module's own bound count.
        std::int32_t bound = 0;
        for (std::size_t i = 0; i < tc.boundFrom.size(); ++i) {
            SCOPED_TRACE(i);
            const auto pinIndex = static_cast<std::int32_t>(i);
            const std::int32_t from = tc.boundFrom[i];
            gate::SEPin* pin = module.getPin(pinIndex);
            if (from == -1) {
                EXPECT_EQ(pin, nullptr);
                continue;
            }
            ++bound;
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->m_index, pinIndex);
            EXPECT_EQ(pin->m_status, PIN_STATUS_STATIC);
            // A non-negative entry is the index of the description the pin is bound from, so it
            // shares that description's slot in module.variables. The -2 case instead points at
            // storage inside the pin itself.
            if (from >= 0) {
                const Description& d = tc.descriptions[static_cast<std::size_t>(from)];
                EXPECT_EQ(pin->m_datatype, d.datatype);
                EXPECT_EQ(pin->m_variable, &module.variables[from]);
            } else {
                EXPECT_EQ(pin->m_datatype, tc.descriptions.back().datatype);
                EXPECT_EQ(pin->m_variable, static_cast<void*>(pin->m_storage)) << "own storage";
            }
        }
        EXPECT_EQ(module.getBoundPinCount(), bound);
        // Binding pins from descriptions, including keep and skip, sends only SEHOST_PIN_COUNT.
        for (const LoggedCall& call : host.calls) {
            EXPECT_EQ(call.opcode, SEHOST_PIN_COUNT) << "binding asks nothing else here";
        }
    }
}

TEST_F(FrameTest, RepeatedPinsGetOwnStorageByDatatype) {
    // Datatype 8 has its own storage in this generation; audio pins ask the
    // host for their buffer; datatypes the frame keeps no value of get none.
    struct Case {
        std::int32_t datatype;
        bool ownStorage;
        // Audio expects 2 requests, one for each repeated pin 1 and 2. Pin 0, bound from an audio
        // description, makes no request in any case.
        std::size_t bufferRequests;
    } cases[] = {
        {DATATYPE_WORD32B, true, 0},
        {DATATYPE_WORD32, true, 0},
        {DATATYPE_AUDIO, true, 2},
        {DATATYPE_HOSTHELD, false, 0},
        {7, false, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.datatype);
        host.pinCount = 3;
        host.calls.clear();
        // Pins 1 and 2 both come from repeating the second description, so each gets the per-pin
        // treatment for tc.datatype.
        ProbeModule module(&LoggingHost::Callback,
                           {kAudio, {tc.datatype, PIN_FLAG_REPEATING, false}});
        module.Open();
        // Pin 0 is skipped here; only the repeated pins are checked.
        for (std::int32_t i = 1; i < 3; ++i) {
            gate::SEPin* pin = module.getPin(i);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->m_datatype, tc.datatype);
            EXPECT_EQ(pin->m_variable,
                      tc.ownStorage ? static_cast<void*>(pin->m_storage) : nullptr);
        }
        std::size_t requests = 0;
        // The bool converts to 0 or 1, so this counts only the SEHOST_PIN_BUFFER calls.
        for (const LoggedCall& call : host.calls) requests += call.opcode == SEHOST_PIN_BUFFER;
        EXPECT_EQ(requests, tc.bufferRequests);
    }
}

TEST_F(FrameTest, WithoutACallbackOpenBindsNothing) {
    ProbeModule module(nullptr, {kAudio});
    // Without a callback the pin count is taken as zero: Open asks for index 0, then -1, exactly
    // as with no host pins.
    module.Open();
    EXPECT_EQ(module.Pins(), nullptr);
    EXPECT_EQ(module.askedPinInfo, (std::vector<std::int32_t>{0, -1}));
    // CallHost returns 0 when there is no callback to call.
    EXPECT_EQ(module.CallHost(SEHOST_SAMPLE_CLOCK), 0);
}

TEST_F(FrameTest, ReopeningBindsAfresh) {
    host.pinCount = 1;
    ProbeModule module(&LoggingHost::Callback, {kAudio});
    module.Open();
    // Pin 0 is left streaming before reopening, so the check below shows the fresh binding resets
    // its status.
    SendEvent(module.getRecord(), EVENT_PIN_CHANGE, PIN_STATUS_STREAMING, 0, 0);
    host.pinCount = 2;
    // Reopening asks the host again and takes the new count of 2.
    module.Open();
    EXPECT_EQ(module.getPinCount(), 2);
    EXPECT_EQ(module.getPin(0)->m_status, PIN_STATUS_STATIC);
}

}  // namespace
}  // namespace gate_test
