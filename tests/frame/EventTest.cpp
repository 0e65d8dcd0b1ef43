// Timed events: ordering, block splitting, the event kinds, Resume, and the
// assertions that guard the host contract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "FailingAllocation.h"
#include "FakeHost.h"
#include "RecordingModule.h"

namespace frame_test {
namespace {

using namespace se_sdk;

// Tests how SEModule_base queues and carries out timed events, with RecordingModule recording each
// processed piece, notification and host message. SEMOD_ADD_EVENT copies each event into a
// time-ordered list, first from a pool of kPoolSize records and then from nothrow heap memory.
// ProcessWithEvents splits each block at the pending time stamps inside it and handles the events
// due there. FailingAllocation makes the heap fail so the pool path can be shown alone, and the
// death tests check the assertions that guard the order of time stamps.
class EventTest : public ::testing::Test {
protected:
    static constexpr int kPoolSize = SEModule_base::kEventPoolSize;

    // The host reports clock 1000 and one pin, so after Open the module's clock is 1000 and its
    // single word pin exists. Event times in the tests count from there.
    void SetUp() override {
        host.Activate();
        host.pinCount = 1;
        host.sampleClock = 1000;
        module.Open();
    }

    void Add(std::uint32_t time, std::int32_t type = EVENT_PIN_CHANGE, std::int32_t value = 2,
             std::int32_t value2 = 0, HostWord extra = 0) {
        HostEvent event{time, type, value, value2, extra};
        module.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f);
    }

    // False where a memory checker has replaced the allocator, and with it
    // the nothrow new that FailingAllocation makes fail.
    static bool AllocationCanFail() {
        // The probe returns null only while the guard is live, which holds only if the nothrow
        // replacement is the operator actually in use.
        const FailingAllocation noMemory;
        int* probe = new (std::nothrow) int;
        delete probe;
        return probe == nullptr;
    }

    // Walks the pending list from its head, which holds the earliest event.
    std::vector<std::uint32_t> PendingTimes() const {
        std::vector<std::uint32_t> times;
        for (SeEvent* e = module.PendingEvents(); e != nullptr; e = e->next) times.push_back(e->time_stamp);
        return times;
    }

    FakeHost host;
    RecordingModule module{&FakeHost::Callback, {{DATATYPE_WORD32, 0, true}}};
};

TEST_F(EventTest, BlockSplitting) {
    // Each case runs one 64-frame block from clock 1000. A piece ends before each distinct pending
    // time inside the block, and an event at the first sample causes no split. An event at 1064,
    // one past the last sample, stays queued, and the clock always ends at 1064.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> events;
        std::vector<Piece> pieces;
        std::vector<std::uint32_t> notifiedAt;
        std::vector<std::uint32_t> stillPending;
    } cases[] = {
        {"no events", {}, {{0, 64, 1000}}, {}, {}},
        {"event at the first sample", {1000}, {{0, 64, 1000}}, {1000}, {}},
        {"three events, two at once",
         {1010, 1010, 1030},
         {{0, 10, 1000}, {10, 20, 1010}, {30, 34, 1030}},
         {1010, 1010, 1030},
         {}},
        {"event at the block's end waits", {1064}, {{0, 64, 1000}}, {}, {1064}},
        {"event at the last sample", {1063}, {{0, 63, 1000}, {63, 1, 1063}}, {1063}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        // A fresh module per case keeps one case's queue and records out of the next.
        RecordingModule fresh(&FakeHost::Callback, {{DATATYPE_WORD32, 0, true}});
        fresh.Open();
        for (std::uint32_t t : c.events) {
            HostEvent event{t, EVENT_PIN_CHANGE, 2, 0, 0};
            fresh.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f);
        }
        fresh.ProcessWithEvents(0, 64);
        EXPECT_EQ(fresh.pieces, c.pieces);
        std::vector<std::uint32_t> notified;
        for (const Notification& n : fresh.notifications) notified.push_back(n.clock);
        EXPECT_EQ(notified, c.notifiedAt);
        std::vector<std::uint32_t> pending;
        for (SeEvent* e = fresh.PendingEvents(); e != nullptr; e = e->next) pending.push_back(e->time_stamp);
        EXPECT_EQ(pending, c.stillPending);
        EXPECT_EQ(fresh.SampleClock(), 1064u);
    }
}

TEST_F(EventTest, BufferOffsetCarriesIntoPieces) {
    Add(1005);
    module.ProcessWithEvents(100, 8);
    // Piece starts are offsets into the host buffer, so the split for 1005 lands at 100 + 5.
    EXPECT_EQ(module.pieces, (std::vector<Piece>{{100, 5, 1000}, {105, 3, 1005}}));
}

TEST_F(EventTest, InsertionKeepsTimeOrderAndArrivalOrder) {
    Add(1050, EVENT_PIN_CHANGE, 2, 1);
    Add(1020);
    Add(1050, EVENT_PIN_CHANGE, 2, 2);
    Add(1010);
    EXPECT_EQ(PendingTimes(), (std::vector<std::uint32_t>{1010, 1020, 1050, 1050}));
    // Equal time stamps keep arrival order: value2 1 was added before value2 2 and follows 1020
    // first.
    EXPECT_EQ(module.PendingEvents()->next->next->value2, 1);
    EXPECT_EQ(module.PendingEvents()->next->next->next->value2, 2);
}

TEST_F(EventTest, UnknownKindSplitsAndDoesNothingElse) {
    // Kinds 1 and 99 get no handling, yet each still ends a piece, giving three pieces for two
    // time stamps.
    Add(1016, 1);
    Add(1032, 99);
    module.ProcessWithEvents(0, 64);
    EXPECT_EQ(module.pieces.size(), 3u);
    EXPECT_TRUE(module.notifications.empty());
    EXPECT_TRUE(module.hostMessages.empty());
}

TEST_F(EventTest, HostMessageForwardsLow16BitsOfValue2) {
    // Only the low 16 bits of 0x7FFF0004 are kept, which is 4. The message arrives as time, value,
    // low bits.
    Add(1003, EVENT_HOST_MESSAGE, -5, 0x7FFF0004);
    module.ProcessWithEvents(0, 8);
    ASSERT_EQ(module.hostMessages.size(), 1u);
    EXPECT_EQ(module.hostMessages[0], (std::vector<std::int32_t>{1003, -5, 4}));
}

std::vector<HostWord> g_deferredArguments;
void SE_CDECL RecordDeferred(HostWord argument) { g_deferredArguments.push_back(argument); }

TEST_F(EventTest, DeferredCallRunsOnceAndReleasesItsRecord) {
    g_deferredArguments.clear();
    // The record is handed over by address in the extra word. The module runs its function once
    // and releases the record.
    auto* call = static_cast<DeferredCall*>(std::malloc(sizeof(DeferredCall)));
    call->argument = 4242;
    call->function = &RecordDeferred;
    Add(1007, EVENT_DEFERRED_CALL, 0, 0, reinterpret_cast<HostWord>(call));
    Add(1008, EVENT_DEFERRED_CALL, 0, 0, 0);  // no record: nothing is called
    auto* silent = static_cast<DeferredCall*>(std::malloc(sizeof(DeferredCall)));
    silent->argument = 1;
    silent->function = nullptr;  // a record without a function is only released
    Add(1009, EVENT_DEFERRED_CALL, 0, 0, reinterpret_cast<HostWord>(silent));
    // Frames 1000 to 1005 come before all three events. The next 10 frames, 1006 to 1015, carry
    // out all of them, yet only the record with a function makes a call.
    module.ProcessWithEvents(0, 6);
    EXPECT_TRUE(g_deferredArguments.empty());
    module.ProcessWithEvents(6, 10);
    EXPECT_EQ(g_deferredArguments, std::vector<HostWord>{4242});
    EXPECT_EQ(module.PendingEvents(), nullptr);
}

TEST_F(EventTest, ResumeLiftsStaleEventsToTheHostClock) {
    Add(1100);
    Add(1300);
    host.sampleClock = 1200;
    // Resume reads the host clock, 1200. The event at 1100 is lifted to 1200, while 1300 keeps its
    // time.
    module.Dispatch(SEMOD_RESUME, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(module.SampleClock(), 1200u);
    EXPECT_EQ(PendingTimes(), (std::vector<std::uint32_t>{1200, 1300}));
    module.ProcessWithEvents(0, 4);
    ASSERT_EQ(module.notifications.size(), 1u);
    EXPECT_EQ(module.notifications[0].clock, 1200u) << "carried out at the start of the next block";
}

TEST_F(EventTest, PendingEventsAreReleasedWithTheModule) {
    // LeakSanitizer reports these if the destructor forgets them.
    Add(5000);
    Add(6000);
    // Both events are still queued when the fixture's module is destroyed.
    EXPECT_EQ(module.Dispatch(SEMOD_QUEUE_EMPTY, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(EventTest, EventWithoutMemoryIsDroppedAndChangesNothing) {
    if (!AllocationCanFail()) GTEST_SKIP() << "a memory checker has replaced the allocator";
    // Fill the pool, so that the next event needs the heap.
    for (int i = 0; i < kPoolSize; ++i) Add(1010);
    {
        const FailingAllocation noMemory;
        HostEvent event{1020, EVENT_PIN_CHANGE, 2, 0, 0};
        // The dropped event still answers 0 and leaves the queue as it was, so the block below
        // splits only at 1010.
        EXPECT_EQ(module.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f), 0);
    }
    EXPECT_EQ(PendingTimes(), std::vector<std::uint32_t>(kPoolSize, 1010));
    module.ProcessWithEvents(0, 32);
    EXPECT_EQ(module.pieces, (std::vector<Piece>{{0, 10, 1000}, {10, 22, 1010}}));
    Add(1040);  // with memory again, events queue as before
    EXPECT_EQ(PendingTimes(), (std::vector<std::uint32_t>{1040}));
}

TEST_F(EventTest, PoolEventsQueueWithoutMemoryAndAreReused) {
    if (!AllocationCanFail()) GTEST_SKIP() << "a memory checker has replaced the allocator";
    // The guard lives for the whole test, so every event that queues must come from the pool.
    const FailingAllocation noMemory;
    std::vector<std::vector<std::int32_t>> expected;
    // Many more events than the pool holds, a poolful per block: every one
    // is carried out only if each block gives its events back to the pool.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::uint32_t start = module.SampleClock();
        // Added last to first, two per time stamp, to exercise the ordering.
        for (int i = kPoolSize - 1; i >= 0; --i) {
            // Index i lands at start + 1 + i / 2, so pool slots pair up on shared time stamps, all
            // inside the 32-frame block processed below.
            const std::uint32_t time = start + 1 + static_cast<std::uint32_t>(i / 2);
            HostEvent event{time, EVENT_HOST_MESSAGE, round * 100 + i, 0, 0};
            EXPECT_EQ(module.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f), 0);
        }
        if (round == 0) {
            Add(start + 2);  // one more than the pool holds: dropped
            EXPECT_EQ(PendingTimes().size(), static_cast<std::size_t>(kPoolSize));
        }
        for (int i = 0; i < kPoolSize; ++i) {
            // Equal time stamps keep arrival order, so the odd one of a pair goes first.
            const int j = i % 2 == 0 ? i + 1 : i - 1;
            // Each expected message is time, value and the low 16 bits of value2, which is 0 here.
            expected.push_back({static_cast<std::int32_t>(start + 1 + static_cast<std::uint32_t>(j / 2)),
                                round * 100 + j, 0});
        }
        // Every event is carried out here and its record goes back to the pool, which the next
        // round's poolful depends on.
        module.ProcessWithEvents(0, 32);
        EXPECT_EQ(module.PendingEvents(), nullptr);
    }
    EXPECT_EQ(module.hostMessages, expected);
}

TEST_F(EventTest, PoolHeapAndModuleEventsAreEachReleasedTheirOwnWay) {
    // A pool event deleted, or a heap event kept, is what AddressSanitizer
    // and LeakSanitizer report; here every kind is released both after being
    // carried out and pending at destruction.
    auto AddMessage = [this](std::uint32_t time, std::int32_t value) {
        Add(time, EVENT_HOST_MESSAGE, value);
    };
    auto AddOwn = [this](std::uint32_t time, std::int32_t value) {
        // Records made by the test with new go onto the list as they are, without a pool slot or a
        // copy.
        module.AddEvent(new SeEvent{time, EVENT_HOST_MESSAGE, value, 0, 0, nullptr});
    };
    // Pool events take 1010 onward, one per sample, so pool event 10 shares 1020 with the own
    // event added after it.
    for (int i = 0; i < kPoolSize; ++i) AddMessage(1010 + static_cast<std::uint32_t>(i), i);
    AddMessage(1005, 100);  // the pool is empty: these two come from the heap
    AddMessage(1100, 101);
    AddOwn(1020, 200);
    AddOwn(1200, 201);
    // The 64 frames cover 1000 to 1063, so 1100 and 1200 stay queued, and the heap event at 1005
    // is carried out first.
    module.ProcessWithEvents(0, 64);

    std::vector<std::int32_t> carriedOut;
    for (const auto& message : module.hostMessages) carriedOut.push_back(message[1]);
    std::vector<std::int32_t> expected{100};
    for (int i = 0; i < kPoolSize; ++i) {
        expected.push_back(i);
        if (i == 10) expected.push_back(200);  // after the pool event of the same time
    }
    EXPECT_EQ(carriedOut, expected);

    AddMessage(1150, 300);  // back from the pool
    // The new event sits between the two survivors, so the list stays sorted across pool, heap and
    // own records.
    EXPECT_EQ(PendingTimes(), (std::vector<std::uint32_t>{1100, 1150, 1200}));
}

TEST_F(EventTest, EventAddedWhileHandlingOneIsCarriedOutInTheSameBlock) {
    struct Chaining : RecordingModule {
        using RecordingModule::RecordingModule;
        // After the first notification, at 1002, the handler queues an event 4 samples later, at
        // 1006, which still falls inside the current 16-frame block.
        void OnPinChange(SEPin* pin) override {
            RecordingModule::OnPinChange(pin);
            if (notifications.size() == 1) {
                auto* e = new SeEvent{SampleClock() + 4, EVENT_PIN_CHANGE, 2, 0, 0, nullptr};
                AddEvent(e);
            }
        }
    } chaining{&FakeHost::Callback, {{DATATYPE_WORD32, 0, true}}};
    chaining.Open();
    HostEvent event{1002, EVENT_PIN_CHANGE, 2, 0, 0};
    chaining.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f);
    chaining.ProcessWithEvents(0, 16);
    ASSERT_EQ(chaining.notifications.size(), 2u);
    EXPECT_EQ(chaining.notifications[1].clock, 1006u);
    // The added event splits the block a second time, so the pieces end at 1002 and at 1006.
    EXPECT_EQ(chaining.pieces, (std::vector<Piece>{{0, 2, 1000}, {2, 4, 1002}, {6, 10, 1006}}));
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
using EventDeathTest = EventTest;

TEST_F(EventDeathTest, ContractBreachesEndTheProcessWithTheirMessage) {
    // The threadsafe style re-runs the test binary for each death check instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Blocks of zero or negative frames are rejected.
    EXPECT_DEATH(module.ProcessWithEvents(0, 0),
                 "Assertion failed: sampleFrames > 0, file se_sdk/SEModule_base, line 194");
    EXPECT_DEATH(module.ProcessWithEvents(0, -5), "sampleFrames > 0, file se_sdk/SEModule_base, line 194");
    // An event stamped before the module's clock of 1000 is rejected when it is added.
    EXPECT_DEATH(Add(999), "Assertion failed: p_event->time_stamp >= SampleClock\\(\\), file "
                           "se_sdk/SEModule_base, line 291");
    // A module that was never opened has no pin array for getPin to read.
    EXPECT_DEATH(RecordingModule(&FakeHost::Callback).getPin(0),
        "Assertion failed: m_pins != 0, file se_sdk/SEModule_base, line 137");
    SeEvent early{1001, EVENT_HOST_MESSAGE, 0, 0, 0, nullptr};
    // HandleEvent requires the event to be due at the current clock, 1000.
    EXPECT_DEATH(module.HandleEvent(&early),
        "Assertion failed: e->time_stamp == SampleClock\\(\\), file se_sdk/SEModule_base, line 246");
    // A stale event the host failed to lift with Resume.
    Add(1005);
    // Restamping the queued event to 990 after it was accepted gets past the add-time check,
    // leaving a stale event for processing to catch.
    module.PendingEvents()->time_stamp = 990;
    EXPECT_DEATH(module.ProcessWithEvents(0, 8),
        "Assertion failed: next_event->time_stamp >= current_sample_clock, file "
        "se_sdk/SEModule_base, line 213");
}
#endif

}  // namespace
}  // namespace frame_test
