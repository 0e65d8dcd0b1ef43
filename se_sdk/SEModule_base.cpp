/*
 * Implements the generation-1 module frame. The constructor fills the embedded record, so the
 * host's dispatcher and process calls find their way back to the object. Dispatch maps each opcode
 * to a virtual operation. SEMOD_ADD_EVENT copies each host event into a pool event, or a heap
 * event once the pool is empty, and AddEvent queues it in time-stamp order. ProcessWithEvents
 * splits each block at the pending time stamps, and HandleEvent carries each event out when the
 * sample clock reaches it. Open must run before processing, since it reads the clock and the pin
 * count and binds the pins.
 */
#include "se_sdk/SEModule_base.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "se_sdk/FrameAssert.h"
#include "se_sdk/PinBinding.h"

namespace se_sdk {
namespace {

// [any thread, created] The record dispatcher entry. SEMOD_CLOSE destroys the
// module, and the record with it, after Close has run.
HostWord SE_CDECL RecordDispatcher(ModuleRecord* record, std::int32_t opcode, std::int32_t index,
                                   HostWord value, void* ptr, float opt) noexcept {
    // The constructor stored this in record->object, so the cast recovers the module the record is
    // embedded in.
    auto* module = static_cast<SEModule_base*>(record->object);
    if (opcode == SEMOD_CLOSE) {
        // Close runs first because deleting the module also destroys the record; nothing may touch
        // the record after the delete.
        module->Dispatch(opcode, index, value, ptr, opt);
        delete module;
        return 1;
    }
    return module->Dispatch(opcode, index, value, ptr, opt);
}

// [audio thread, open] The record process entry.
void SE_CDECL RecordProcess(ModuleRecord* record, std::int32_t bufferOffset,
                            std::int32_t sampleFrames) noexcept {
    static_cast<SEModule_base*>(record->object)->ProcessWithEvents(bufferOffset, sampleFrames);
}

}  // namespace

SEModule_base::SEModule_base(HostCallback hostCallback)
    : m_hostCallback(hostCallback),
      m_record(),
      m_hostSampleRate(44100.0f),
      m_hostBlockSize(1024),
      m_pins(nullptr),
      m_sampleClock(0),
      m_processFunction(&SEModule_base::DefaultProcess),
      next_event(nullptr),
      m_pinCount(0),
      m_freeEvents(nullptr) {
    // Threads every pool element onto the free list through next, so the last array element ends
    // up on top.
    for (SeEvent& e : m_eventPool) {
        e.next = m_freeEvents;
        m_freeEvents = &e;
    }
    // Zeroes the reserved words before the nonzero fields are set; reserved40 alone must be 1.
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = kModuleMagic;
    m_record.dispatcher = &RecordDispatcher;
    m_record.object = this;
    m_record.reserved40 = 1;
    m_record.process = &RecordProcess;
}

SEModule_base::~SEModule_base() {
    // Still null when Open never ran. Pending events go back to the pool or, if they came from the
    // heap, are deleted.
    delete[] m_pins;
    ReleasePendingEvents();
}

SeEvent* SEModule_base::TakeEvent() {
    SeEvent* e = m_freeEvents;
    // With the pool empty, falls back to the heap; a null answer makes Dispatch drop the event.
    if (e == nullptr) return new (std::nothrow) SeEvent;
    m_freeEvents = e->next;
    return e;
}

void SEModule_base::ReleaseEvent(SeEvent* e) {
    // Compared as integers: relational operators on pointers into different
    // objects are unspecified.
    const auto address = reinterpret_cast<std::uintptr_t>(e);
    const auto first = reinterpret_cast<std::uintptr_t>(&m_eventPool[0]);
    const auto last = reinterpret_cast<std::uintptr_t>(&m_eventPool[kEventPoolSize - 1]);
    // Both bounds are inclusive element addresses, so every pool element passes and any heap event
    // fails.
    if (address >= first && address <= last) {
        e->next = m_freeEvents;
        m_freeEvents = e;
    } else {
        delete e;
    }
}

void SEModule_base::ReleasePendingEvents() {
    while (next_event != nullptr) {
        SeEvent* e = next_event;
        next_event = e->next;
        ReleaseEvent(e);
    }
}

void SEModule_base::OnPinChange(SEPin*) {}
void SEModule_base::Close() {}
void SEModule_base::SpareHook() {}
void SEModule_base::SetSampleRate(float sampleRate) { m_hostSampleRate = sampleRate; }
void SEModule_base::SetBlockSize(std::int32_t blockSize) { m_hostBlockSize = blockSize; }
float SEModule_base::SampleRate() { return m_hostSampleRate; }
std::int32_t SEModule_base::BlockSize() { return m_hostBlockSize; }
bool SEModule_base::getModuleProperties(ModuleInfo*) { return false; }
bool SEModule_base::getPinInfo(std::int32_t, PinInfo*) { return false; }
bool SEModule_base::OnQuery5(void*) { return false; }
bool SEModule_base::OnQuery4(void*) { return false; }
void SEModule_base::OnHostMessage(std::uint32_t, std::int32_t, std::int16_t) {}
void SEModule_base::DefaultProcess(std::int32_t, std::int32_t) {}

HostWord SEModule_base::Dispatch(std::int32_t opcode, std::int32_t index, HostWord value, void* ptr,
                                 float opt) {
    // A negative opcode turns into a large unsigned value and falls to default, as do the
    // generation-2 opcodes 12 and 13; all of them answer 0.
    switch (static_cast<std::uint32_t>(opcode)) {
        case SEMOD_OPEN:
            Open();
            return 0;
        case SEMOD_CLOSE:
            Close();
            return 0;
        case SEMOD_SET_SAMPLE_RATE:
            SetSampleRate(opt);
            return 0;
        case SEMOD_SET_BLOCK_SIZE:
            SetBlockSize(static_cast<std::int32_t>(value));
            return 0;
        case SEMOD_QUERY4:
            return OnQuery4(ptr) ? 1 : 0;
        case SEMOD_QUERY5:
            return OnQuery5(ptr) ? 1 : 0;
        case SEMOD_GET_PIN_INFO:
            if (ptr == nullptr) return 0;
            return getPinInfo(index, static_cast<PinInfo*>(ptr)) ? 1 : 0;
        case SEMOD_ADD_EVENT: {
            if (ptr == nullptr) return 0;
            SeEvent* e = TakeEvent();
            if (e == nullptr) return 0;  // the event is dropped
            // The host's record is copied field by field and not kept after the call.
            const auto* in = static_cast<const HostEvent*>(ptr);
            e->time_stamp = in->time_stamp;
            e->event_type = in->event_type;
            e->value = in->value;
            e->value2 = in->value2;
            e->extra = in->extra;
            e->next = nullptr;
            AddEvent(e);
            return 0;
        }
        case SEMOD_RESUME:
            Resume();
            return 0;
        case SEMOD_GET_MODULE_PROPERTIES:
            if (ptr == nullptr) return 0;
            return getModuleProperties(static_cast<ModuleInfo*>(ptr)) ? 1 : 0;
        case SEMOD_QUEUE_EMPTY:
            return next_event == nullptr ? 1 : 0;
        case SEMOD_GET_VERSION:
            return kGeneration1Version;
        default:
            return 0;
    }
}

void SEModule_base::Open() {
    m_sampleClock = static_cast<std::uint32_t>(CallHost(SEHOST_SAMPLE_CLOCK));
    std::int32_t count = static_cast<std::int32_t>(CallHost(SEHOST_PIN_COUNT));
    // A negative count from the host is treated as no pins.
    if (count < 0) count = 0;

    delete[] m_pins;  // a repeated open binds afresh
    m_pins = new (std::nothrow) SEPin[count];
    // If allocation fails, the count drops to 0, so HandleEvent ignores every pin change.
    m_pinCount = m_pins != nullptr ? count : 0;
    BindPinsFromDescriptions(this, m_pins, m_pinCount);
}

void SEModule_base::Resume() {
    // Raises any pending stamp that lies before the new clock up to that clock; raising the
    // earliest ones to one value keeps the queue sorted and satisfies the stamp assertions.
    m_sampleClock = static_cast<std::uint32_t>(CallHost(SEHOST_SAMPLE_CLOCK));
    for (SeEvent* e = next_event; e != nullptr; e = e->next) {
        if (e->time_stamp < m_sampleClock) e->time_stamp = m_sampleClock;
    }
}

SEPin* SEModule_base::getPin(std::int32_t index) {
    FrameAssert(m_pins != nullptr, "m_pins != 0", 137);
    return &m_pins[index];
}

HostWord SEModule_base::CallHost(std::int32_t opcode, std::int32_t index, HostWord value, void* ptr,
                                 float opt) {
    if (m_hostCallback == nullptr) return 0;
    return m_hostCallback(&m_record, opcode, index, value, ptr, opt);
}

void SEModule_base::AddEvent(SeEvent* p_event) {
    FrameAssert(p_event->time_stamp >= SampleClock(), "p_event->time_stamp >= SampleClock()", 291);
    // Walks past events whose stamp is equal or earlier. With stamps 10, 10, 20 queued, a new 10
    // goes before the 20, so events with the same time keep their arrival order.
    SeEvent** link = &next_event;
    while (*link != nullptr && (*link)->time_stamp <= p_event->time_stamp) link = &(*link)->next;
    p_event->next = *link;
    *link = p_event;
}

void SEModule_base::ProcessWithEvents(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    FrameAssert(sampleFrames > 0, "sampleFrames > 0", 194);
    std::uint32_t current_sample_clock = SampleClock();
    // Unsigned arithmetic, so the end wraps the same way the clock does.
    const std::uint32_t end = current_sample_clock + static_cast<std::uint32_t>(sampleFrames);

    while (next_event != nullptr) {
        SeEvent* e = next_event;
        FrameAssert(next_event->time_stamp >= current_sample_clock,
                    "next_event->time_stamp >= current_sample_clock", 213);
        // Clock 100, 64 frames: an event at 110 gives piece 10, so 10 frames are processed and the
        // event is handled at clock 110. An event at 164 or later gives piece 64, and the event
        // stays queued. An event at 100 gives piece 0 and is handled at once.
        const std::int32_t piece =
            e->time_stamp < end ? static_cast<std::int32_t>(e->time_stamp - current_sample_clock)
                                : sampleFrames;
        if (piece > 0) {
            (this->*m_processFunction)(bufferOffset, piece);
            current_sample_clock += static_cast<std::uint32_t>(piece);
            m_sampleClock = current_sample_clock;
            sampleFrames -= piece;
            if (sampleFrames == 0) return;  // the event waits for a later block
            bufferOffset += piece;
        }
        // Unlinked before it is carried out, so an event the handler queues lands in a consistent
        // queue.
        next_event = e->next;
        HandleEvent(e);
        ReleaseEvent(e);
    }

    // Reached only when the events ran out before the block did, so frames remain.
    FrameAssert(sampleFrames > 0, "sampleFrames > 0", 203);
    (this->*m_processFunction)(bufferOffset, sampleFrames);
    // Set to end directly; every piece processed before this point has already advanced the clock.
    m_sampleClock = end;
}

void SEModule_base::HandleEvent(SeEvent* e) {
    FrameAssert(e->time_stamp == SampleClock(), "e->time_stamp == SampleClock()", 246);
    switch (e->event_type) {
        case EVENT_PIN_CHANGE: {
            // An index the host never counted is outside the contract: ignored.
            const HostWord index = e->extra;
            // extra is a host word, and an index outside the counted pins is skipped.
            if (index >= 0 && index < m_pinCount) {
                m_pins[index].ApplyChange(e->value, e->value2);
            }
            break;
        }
        case EVENT_HOST_MESSAGE:
            // Only the low 16 bits of value2 are handed on.
            OnHostMessage(e->time_stamp, e->value, static_cast<std::int16_t>(e->value2 & 0xFFFF));
            break;
        case EVENT_DEFERRED_CALL: {
            auto* call = reinterpret_cast<DeferredCall*>(e->extra);
            if (call != nullptr) {
                if (call->function != nullptr) call->function(call->argument);
                // The call record is released with std::free, so whoever queues it must allocate
                // it with the C library. Clearing extra leaves the released event without the
                // freed address.
                std::free(call);
                e->extra = 0;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace se_sdk
