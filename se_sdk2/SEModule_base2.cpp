#include "se_sdk2/SEModule_base2.h"

#include <cstring>
#include <new>

#include "se_sdk/PinBinding.h"

namespace se_sdk2 {
namespace {

// One record for the whole library, as hosts expect: every request rewrites
// it and answers the same address. Words 0, 1 and 3 never change, and word 2
// is the asking module's ProcessFunction, so a host that reads the record as
// soon as SEMOD_GET_PROCESS_INFO returns, before it asks any instance again,
// reads exactly what it asked for. The frame itself never reads it.
ProcessInfo g_processInfo;

// [host thread or audio thread, created] The record dispatcher entry: takes
// the record, hands the call to the module. SEMOD_CLOSE destroys the module
// inside Dispatch.
HostWord SE_CDECL RecordDispatcher(ModuleRecord* record, std::int32_t opcode, std::int32_t index,
                                   HostWord value, void* ptr, float opt) noexcept {
    if (record == nullptr) return 0;
    return SEModule_base2::FromObject(record->object)->Dispatch(opcode, index, value, ptr, opt);
}

// [audio thread, open] The record event entry: takes the record's object.
void SE_CDECL RecordEventHandler(void* object, const HostEvent* event) noexcept {
    if (object == nullptr || event == nullptr) return;
    SEModule_base2::FromObject(object)->HandleEvent(event);
}

}  // namespace

SEModule_base2::SEModule_base2(HostCallback hostCallback, HostWord hostData)
    : m_hostCallback(hostCallback),
      m_record(),
      m_hostSampleRate(44100.0f),
      m_hostBlockSize(1024),
      m_pins(nullptr),
      m_processFunction{&SEModule_base2::DefaultProcess, {0, 0, 0}},
      m_pinCount(0),
      m_boundPinCount(0) {
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = se_sdk::kModuleMagic;
    m_record.reserved4 = 1;
    m_record.hostData = hostData;
    m_record.object = this;
    m_record.dispatcher = &RecordDispatcher;
    m_record.process = m_processFunction.entry;
    m_record.eventHandler = &RecordEventHandler;
}

SEModule_base2::~SEModule_base2() { delete[] m_pins; }

void SEModule_base2::OnPinChange(SEPin*) {}
void SEModule_base2::Close() {}
void SEModule_base2::SpareHook(std::int32_t, std::int32_t) {}
void SEModule_base2::SetSampleRate(float sampleRate) { m_hostSampleRate = sampleRate; }
void SEModule_base2::SetBlockSize(std::int32_t blockSize) { m_hostBlockSize = blockSize; }
float SEModule_base2::SampleRate() { return m_hostSampleRate; }
std::int32_t SEModule_base2::BlockSize() { return m_hostBlockSize; }
bool SEModule_base2::getPinInfo(std::int32_t, PinInfo*) { return false; }
bool SEModule_base2::OnQuery5(void*) { return false; }
bool SEModule_base2::OnQuery4(void*) { return false; }
void SEModule_base2::Resume() {}
void SEModule_base2::ResumeIndex(std::int32_t) {}
void SEModule_base2::OnHostMessage(std::uint32_t, std::int32_t, std::int16_t) {}
void SEModule_base2::OnHostCommand(std::int32_t, std::int32_t, void*) {}

void SE_CDECL SEModule_base2::DefaultProcess(void*, std::int32_t, std::int32_t) noexcept {}

HostWord SEModule_base2::Dispatch(std::int32_t opcode, std::int32_t index, HostWord value,
                                  void* ptr, float opt) {
    switch (static_cast<std::uint32_t>(opcode)) {
        case se_sdk::SEMOD_OPEN:
            Open();
            return 0;
        case se_sdk::SEMOD_CLOSE:
            Close();
            delete this;  // the record goes with it; nothing here touches it again
            return 1;
        case se_sdk::SEMOD_SET_SAMPLE_RATE:
            SetSampleRate(opt);
            return 0;
        case se_sdk::SEMOD_SET_BLOCK_SIZE:
            SetBlockSize(static_cast<std::int32_t>(value));
            return 0;
        case se_sdk::SEMOD_GET_PIN_INFO:
            if (ptr == nullptr) return 0;
            return getPinInfo(index, static_cast<PinInfo*>(ptr)) ? 1 : 0;
        case se_sdk::SEMOD_RESUME:
            Resume();
            if (index > 0) ResumeIndex(index);
            return 0;
        case se_sdk::SEMOD_HOST_COMMAND:
            OnHostCommand(static_cast<std::int32_t>(value), index, ptr);
            return 0;
        case se_sdk::SEMOD_GET_PROCESS_INFO:
            g_processInfo.one = 1;
            g_processInfo.size = static_cast<std::int32_t>(sizeof m_processFunction);
            g_processInfo.function = &m_processFunction;
            g_processInfo.zero = 0;
            return reinterpret_cast<HostWord>(&g_processInfo);
        default:
            return 0;
    }
}

void SEModule_base2::Open() {
    const auto count = static_cast<std::int32_t>(CallHost(se_sdk::SEHOST_PIN_COUNT));
    delete[] m_pins;  // a repeated open binds afresh
    m_pins = nullptr;
    m_pinCount = 0;
    if (count > 0) {
        m_pins = new (std::nothrow) SEPin[count];
        // Without memory for the pins the module runs with none: events find no pin.
        if (m_pins != nullptr) m_pinCount = count;
    }
    m_boundPinCount = se_sdk::BindPinsFromDescriptions(this, m_pins, m_pinCount);
}

void SEModule_base2::HandleEvent(const HostEvent* event) {
    switch (event->event_type) {
        case se_sdk::EVENT_PIN_CHANGE: {
            // An event for a pin that Open did not bind (or before Open) is
            // outside the contract with the host: it is ignored.
            const HostWord index = event->extra;
            if (index >= 0 && index < m_boundPinCount) m_pins[index].ApplyStatus(event->value);
            break;
        }
        case se_sdk::EVENT_HOST_MESSAGE:
            OnHostMessage(event->time_stamp, event->value,
                          static_cast<std::int16_t>(event->value2 & 0xFFFF));
            break;
        case se_sdk::EVENT_MEMBER_CALL: {
            // The event word carries the routine's address.
            const auto routine =
                reinterpret_cast<MemberRoutine>(event->extra);  // NOLINT(performance-no-int-to-ptr)
            if (routine != nullptr) routine(this);
            break;
        }
        default:
            break;
    }
}

SEPin* SEModule_base2::getPin(std::int32_t index) {
    if (index < 0 || index >= m_boundPinCount) return nullptr;
    return &m_pins[index];
}

HostWord SEModule_base2::CallHost(std::int32_t opcode, std::int32_t index, HostWord value,
                                  void* ptr, float opt) {
    if (m_hostCallback == nullptr) return 0;
    return m_hostCallback(&m_record, opcode, index, value, ptr, opt);
}

void SEModule_base2::SelectProcessRoutine(ProcessRoutine routine) {
    if (routine == m_processFunction.entry) return;
    m_processFunction.entry = routine;
    m_record.process = routine;
    if (m_hostCallback != nullptr) CallHost(se_sdk::SEHOST_PROCESS_CHANGED);
}

}  // namespace se_sdk2
