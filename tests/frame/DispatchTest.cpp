// The record, its two entries and the dispatcher's opcode table.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeHost.h"
#include "RecordingModule.h"

namespace frame_test {
namespace {

using namespace se_sdk;

// Exercises the module record that SEModule_base hands to the host, and the dispatcher behind it,
// with RecordingModule as the module and FakeHost answering callbacks. Heap modules are ended with
// SEMOD_CLOSE, which destroys that module alone and returns 1, so each test closes what it
// allocates with new. The tests cover the record's fixed fields, each opcode's return value, when
// the queue reports empty, and how CallHost routes through the callback.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { host.Activate(); }

    // Calls through the record's own function pointer and passes the record back as the first
    // argument, the way a host would, rather than calling the module directly.
    HostWord Dispatch(ModuleRecord* record, std::int32_t opcode, std::int32_t index = 0,
                      HostWord value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    FakeHost host;
};

TEST_F(DispatchTest, ConstructorFillsRecordAndDefaults) {
    auto* module = new RecordingModule(&FakeHost::Callback);
    ModuleRecord* record = module->getRecord();
    // The magic word is checked both as a value and as bytes, which pins its little-endian layout:
    // 0x7B first, 0x53 last.
    EXPECT_EQ(record->magic, 0x5345507Bu);
    unsigned char bytes[4];
    std::memcpy(bytes, &record->magic, 4);
    EXPECT_EQ(bytes[0], 0x7B);
    EXPECT_EQ(bytes[3], 0x53);
    EXPECT_NE(record->dispatcher, nullptr);
    EXPECT_NE(record->process, nullptr);
    // object holds the SEModule_base subobject pointer, so the comparison casts to that base
    // rather than using the RecordingModule address.
    EXPECT_EQ(record->object, static_cast<void*>(static_cast<SEModule_base*>(module)));
    EXPECT_EQ(record->reserved40, 1);
    EXPECT_EQ(record->reserved36, 0);
    for (std::int32_t w : record->reserved8) EXPECT_EQ(w, 0);
    for (std::int32_t w : record->reserved48) EXPECT_EQ(w, 0);
    // The defaults before any host setting are 44100 Hz, 1024 frames and clock 0.
    EXPECT_EQ(module->SampleRate(), 44100.0f);
    EXPECT_EQ(module->BlockSize(), 1024);
    EXPECT_EQ(module->SampleClock(), 0u);
    EXPECT_TRUE(host.calls.empty()) << "construction calls nobody";
    EXPECT_EQ(Dispatch(record, SEMOD_CLOSE), 1);
}

TEST_F(DispatchTest, OpcodeTable) {
    auto* module = new RecordingModule(&FakeHost::Callback, {{DATATYPE_AUDIO, 0, true}});
    ModuleRecord* record = module->getRecord();
    // The cases fix each opcode's answer. Version is 1001 whatever the arguments. Pin info is 1
    // only for an existing pin index with a non-null buffer. The queries, properties and the
    // unknown opcodes tried give 0, and an empty queue gives 1.
    PinInfo info{};
    ModuleInfo properties{};
    struct Case {
        std::int32_t opcode;
        std::int32_t index;
        HostWord value;
        void* ptr;
        HostWord expected;
    } cases[] = {
        {SEMOD_GET_VERSION, 0, 0, nullptr, 1001},
        {SEMOD_GET_VERSION, -7, 99, &info, 1001},
        {SEMOD_QUERY4, 0, 0, &info, 0},
        {SEMOD_QUERY5, 0, 0, &info, 0},
        {SEMOD_GET_PIN_INFO, 0, 0, &info, 1},
        {SEMOD_GET_PIN_INFO, 1, 0, &info, 0},
        {SEMOD_GET_PIN_INFO, -1, 0, &info, 0},
        {SEMOD_GET_PIN_INFO, 0, 0, nullptr, 0},
        {SEMOD_GET_MODULE_PROPERTIES, 0, 0, &properties, 0},
        {SEMOD_GET_MODULE_PROPERTIES, 0, 0, nullptr, 0},
        {SEMOD_QUEUE_EMPTY, 0, 0, nullptr, 1},
        {SEMOD_ADD_EVENT, 0, 0, nullptr, 0},
        {12, 1, 1, &info, 0},
        {-1, 1, 1, &info, 0},
        {INT32_MIN, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dispatch(record, c.opcode, c.index, c.value, c.ptr), c.expected)
            << "opcode " << c.opcode << " index " << c.index;
    }
    EXPECT_EQ(Dispatch(record, SEMOD_QUEUE_EMPTY), 1) << "a null event pointer adds nothing";
    // None of the opcodes above calls back into the host.
    EXPECT_TRUE(host.calls.empty());

    // The sample rate travels in the float argument, while the block size travels in value.
    EXPECT_EQ(Dispatch(record, SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(module->SampleRate(), 48000.0f);
    EXPECT_EQ(Dispatch(record, SEMOD_SET_BLOCK_SIZE, 0, 333), 0);
    EXPECT_EQ(module->BlockSize(), 333);
    EXPECT_EQ(Dispatch(record, SEMOD_CLOSE), 1);
}

TEST_F(DispatchTest, QueueEmptyUntilTheEventIsCarriedOut) {
    auto* module = new RecordingModule(&FakeHost::Callback);
    ModuleRecord* record = module->getRecord();
    Dispatch(record, SEMOD_OPEN);
    HostEvent event{10, 1, 0, 0, 0};
    EXPECT_EQ(Dispatch(record, SEMOD_ADD_EVENT, 0, 0, &event), 0);
    event.time_stamp = 999;  // the module copied the record at once
    EXPECT_EQ(Dispatch(record, SEMOD_QUEUE_EMPTY), 0);
    // A 10-frame block from clock 0 covers samples 0 to 9, so the event at 10 waits. The next
    // block starts at 10 and carries it out, so the second piece is stamped 10.
    record->process(record, 0, 10);
    EXPECT_EQ(Dispatch(record, SEMOD_QUEUE_EMPTY), 0) << "an event at the block's end waits";
    record->process(record, 0, 1);
    EXPECT_EQ(Dispatch(record, SEMOD_QUEUE_EMPTY), 1);
    ASSERT_EQ(module->pieces.size(), 2u);
    EXPECT_EQ(module->pieces[1].clock, 10u);
    Dispatch(record, SEMOD_CLOSE);
}

TEST_F(DispatchTest, CloseDestroysOnlyItsInstance) {
    int destroyed = 0;
    // Both modules share one counter, so each close can be seen to destroy exactly one module.
    auto* first = new RecordingModule(&FakeHost::Callback, {}, &destroyed);
    auto* second = new RecordingModule(&FakeHost::Callback, {}, &destroyed);
    EXPECT_EQ(Dispatch(first->getRecord(), SEMOD_CLOSE), 1);
    EXPECT_EQ(destroyed, 1);
    ModuleRecord* record = second->getRecord();
    // The surviving instance still dispatches and processes after the other one is closed.
    EXPECT_EQ(Dispatch(record, SEMOD_GET_VERSION), 1001);
    record->process(record, 0, 4);
    EXPECT_EQ(second->pieces.size(), 1u);
    EXPECT_EQ(Dispatch(record, SEMOD_CLOSE), 1);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(DispatchTest, CallHostPassesTheRecordAndWorksWithoutCallback) {
    RecordingModule module(&FakeHost::Callback);
    host.sampleClock = 77;
    EXPECT_EQ(module.CallHost(SEHOST_SAMPLE_CLOCK), 77);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].record, module.getRecord());

    // Without a callback, CallHost answers 0, Open finds no pins and the sample clock stays 0.
    RecordingModule orphan(nullptr, {{DATATYPE_AUDIO, 0, false}});
    EXPECT_EQ(orphan.CallHost(SEHOST_SAMPLE_CLOCK), 0);
    orphan.Open();
    EXPECT_EQ(orphan.getPinCount(), 0) << "no callback: no pins";
    EXPECT_EQ(orphan.SampleClock(), 0u);
}

}  // namespace
}  // namespace frame_test
