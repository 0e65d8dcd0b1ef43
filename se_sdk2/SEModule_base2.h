// The generation-2 module base class. It owns the host callback, the
// embedded 48-byte ModuleRecord, sample rate and block size, the pins and the
// current process routine. The host calls that routine straight from the
// record and hands events over one at a time; the frame keeps no clock and
// no event list. Every virtual operation has a default; a module overrides
// its pin descriptions, its Open and what it needs, and changes routine only
// through SelectProcessRoutine, which tells the host.
#pragma once

#include <cstdint>

#include "se_sdk/EventCodes.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"
#include "se_sdk2/ModuleRecord2.h"

namespace se_sdk2 {

class SEModule_base2;
using SEPin = se_sdk::BasicPin<SEModule_base2>;
using se_sdk::PinInfo;

class SEModule_base2 {
public:
    static constexpr int kFrameGeneration = 2;

    // Makes no call to the host. [host thread]
    SEModule_base2(HostCallback hostCallback, HostWord hostData);
    SEModule_base2(const SEModule_base2&) = delete;
    SEModule_base2& operator=(const SEModule_base2&) = delete;

    // Virtual operations, in the order of their table slots.
    virtual ~SEModule_base2();
    // The pin's status has changed; during the call a one-off change reads 1.
    virtual void OnPinChange(SEPin* pin);
    // Carries out one due event; the event is read during the call only.
    virtual void HandleEvent(const HostEvent* event);
    // Maps a host opcode onto an operation. SEMOD_CLOSE destroys the module.
    virtual HostWord Dispatch(std::int32_t opcode, std::int32_t index, HostWord value, void* ptr,
                              float opt);
    // Asks the host's pin count and binds one pin per host pin.
    virtual void Open();
    virtual void Close();
    virtual void SpareHook(std::int32_t a, std::int32_t b);
    virtual void SetSampleRate(float sampleRate);
    virtual void SetBlockSize(std::int32_t blockSize);
    virtual float SampleRate();
    virtual std::int32_t BlockSize();
    // Describes pin `index`; false (nothing written) for any index not described.
    virtual bool getPinInfo(std::int32_t index, PinInfo* info);
    virtual bool OnQuery5(void* ptr);
    virtual bool OnQuery4(void* ptr);
    virtual void Resume();
    virtual void ResumeIndex(std::int32_t index);
    virtual void OnHostMessage(std::uint32_t clock, std::int32_t value, std::int16_t value2);
    virtual void OnHostCommand(std::int32_t value, std::int32_t index, void* ptr);

    // The bound pin at `index`, or null when no pin is bound there (before
    // Open, out of range, or counted by the host but never described).
    SEPin* getPin(std::int32_t index);
    // Number of pins Open created (the host's count).
    std::int32_t getPinCount() const { return m_pinCount; }
    // Number of pins, from 0 on, that Open bound.
    std::int32_t getBoundPinCount() const { return m_boundPinCount; }

    // Calls the host with this instance's record; 0 without a callback.
    HostWord CallHost(std::int32_t opcode, std::int32_t index = 0, HostWord value = 0,
                      void* ptr = nullptr, float opt = 0.0f);

    // The only way to change the process routine: stores it, writes it into
    // the record and sends SEHOST_PROCESS_CHANGED; nothing when it is already
    // in force. The host learns of the change before this returns.
    void SelectProcessRoutine(ProcessRoutine routine);
    ProcessRoutine CurrentProcessRoutine() const { return m_processFunction.entry; }
    // The current routine as SEMOD_GET_PROCESS_INFO shows it to the host.
    const ProcessFunction& getProcessFunction() const { return m_processFunction; }

    ModuleRecord* getRecord() { return &m_record; }

    // The routine of a module that has not been opened: touches nothing.
    static void SE_CDECL DefaultProcess(void* module, std::int32_t bufferOffset,
                                        std::int32_t sampleFrames) noexcept;

    // The module behind a record's `object`, as process routines receive it.
    static SEModule_base2* FromObject(void* object) { return static_cast<SEModule_base2*>(object); }

protected:
    HostCallback m_hostCallback;
    ModuleRecord m_record;
    float m_hostSampleRate;
    std::int32_t m_hostBlockSize;
    SEPin* m_pins;

private:
    // Changed only by SelectProcessRoutine, so that its entry always equals
    // m_record.process and the host hears of every change.
    ProcessFunction m_processFunction;

protected:
    std::int32_t m_pinCount;
    std::int32_t m_boundPinCount;
};

}  // namespace se_sdk2
