// The generation-1 module base class: owns the host callback, the embedded
// ModuleRecord, sample rate, block size and clock, the pins, the pending
// timed events and the current process routine. Every virtual operation has
// a default; a module overrides its description, its Open and what it needs.
//
// Host events are copied into events from a pool inside the object, so that
// queueing and carrying them out touch the heap only when the pool runs dry.
#pragma once

#include <cstdint>

#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"

namespace se_sdk {

class SEModule_base;
using SEPin = BasicPin<SEModule_base>;

class SEModule_base {
public:
    static constexpr int kFrameGeneration = 1;
    // Events the object holds for SEMOD_ADD_EVENT: room for a couple of
    // changes to each pin of a dozen-pin module per block; beyond that the
    // frame falls back to the heap.
    static constexpr int kEventPoolSize = 32;

    // A process routine: produces sampleFrames samples from bufferOffset in
    // every pin buffer. Derived routines are installed with
    // static_cast<ProcessFunction>(&Derived::Routine).
    using ProcessFunction = void (SEModule_base::*)(std::int32_t bufferOffset,
                                                    std::int32_t sampleFrames);

    explicit SEModule_base(HostCallback hostCallback);
    SEModule_base(const SEModule_base&) = delete;
    SEModule_base& operator=(const SEModule_base&) = delete;

    // Virtual operations, in the order of their table slots.
    virtual void OnPinChange(SEPin* pin);
    virtual ~SEModule_base();
    virtual void ProcessWithEvents(std::int32_t bufferOffset, std::int32_t sampleFrames);
    virtual HostWord Dispatch(std::int32_t opcode, std::int32_t index, HostWord value, void* ptr,
                              float opt);
    virtual void Open();
    virtual void Close();
    virtual void SpareHook();
    virtual void SetSampleRate(float sampleRate);
    virtual void SetBlockSize(std::int32_t blockSize);
    virtual float SampleRate();
    virtual std::int32_t BlockSize();
    virtual void HandleEvent(SeEvent* e);
    virtual bool getModuleProperties(ModuleInfo* info);
    virtual bool getPinInfo(std::int32_t index, PinInfo* info);
    virtual bool OnQuery5(void* ptr);
    virtual bool OnQuery4(void* ptr);
    virtual void Resume();
    virtual void OnHostMessage(std::uint32_t clock, std::int32_t value, std::int16_t value2);

    // The pin at `index`, which must lie below the pin count. [open]
    SEPin* getPin(std::int32_t index);
    // Number of pins Open created (the host's count). [open]
    std::int32_t getPinCount() const { return m_pinCount; }
    // Calls the host with this instance's record; 0 without a callback.
    HostWord CallHost(std::int32_t opcode, std::int32_t index = 0, HostWord value = 0,
                      void* ptr = nullptr, float opt = 0.0f);
    std::uint32_t SampleClock() const { return m_sampleClock; }
    // Inserts p_event (next null) after every event with the same or an
    // earlier time stamp; the time stamp must not lie before SampleClock().
    // The frame owns it from then on: one allocated with new is deleted once
    // carried out or when the module is destroyed.
    void AddEvent(SeEvent* p_event);
    void DefaultProcess(std::int32_t bufferOffset, std::int32_t sampleFrames);

    ModuleRecord* getRecord() { return &m_record; }

protected:
    HostCallback m_hostCallback;
    ModuleRecord m_record;
    float m_hostSampleRate;
    std::int32_t m_hostBlockSize;
    SEPin* m_pins;
    std::uint32_t m_sampleClock;
    ProcessFunction m_processFunction;
    SeEvent* next_event;
    std::int32_t m_pinCount;

private:
    SeEvent* TakeEvent();
    // Back to the free list if it came from the pool, deleted otherwise.
    void ReleaseEvent(SeEvent* e);
    void ReleasePendingEvents();

    SeEvent m_eventPool[kEventPoolSize];
    SeEvent* m_freeEvents;  // unused pool events, linked through next
};

// Creates the library's module; defined once by each generation-1 plug-in.
// Answers null when no memory could be had.
SEModule_base* CreateModule(HostCallback hostCallback);

}  // namespace se_sdk
