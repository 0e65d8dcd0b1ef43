/*
 * Drives one module instance as a host would. CreateModule calls the library's entry, and the
 * Driver registers the record so DriverCallback can route the module's host calls to
 * AnswerHostCall. Start, Dispatch, AddEvent and Process then feed the module. In generation 1 the
 * module queues events itself through SEMOD_ADD_EVENT and receives whole blocks. In generation 2
 * the Driver holds events sorted by due time, splits each block at them and writes stored-value
 * pins before calling the event handler. Throughout, it keeps the sample clock, honours sleep when
 * configured, and records the first process-routine change made without SEHOST_PROCESS_CHANGED.
 */
#include "host/Driver.h"

#include <algorithm>
#include <cstring>

#include "host/ClockDistance.h"
#include "host/EntryCall.h"
#include "host/RecordRegistry.h"
#include "host/TextEncoding.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace host {
namespace {

// The pointer argument is stored as its integer value.
HostCall MakeHostCall(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value, void* ptr,
                      float opt, std::uint32_t clock) {
    HostCall call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.ptr = static_cast<se_sdk::HostWord>(reinterpret_cast<std::uintptr_t>(ptr));
    call.opt = opt;
    call.clock = clock;
    return call;
}

se_sdk::HostWord SE_CDECL DriverCallback(void* record, std::int32_t opcode, std::int32_t index,
                                         se_sdk::HostWord value, void* ptr, float opt) noexcept {
    try {
        // A record with no registered Driver, for example one already closed, is reported as an
        // orphan with clock 0.
        Driver* driver = detail::FindRecord(record);
        if (driver != nullptr) return driver->AnswerHostCall(opcode, index, value, ptr, opt);
        detail::ReportOrphan(MakeHostCall(opcode, index, value, ptr, opt, 0));
        return 0;
    } catch (...) {
        return 0;  // nothing crosses back into the module
    }
}

// The datatypes whose value the generation-1 frame stores in the module's variable.
bool IsStoredValue(std::int32_t datatype) {
    return datatype == se_sdk::DATATYPE_LIST || datatype == se_sdk::DATATYPE_SWITCH ||
           datatype == se_sdk::DATATYPE_WORD32 || datatype == se_sdk::DATATYPE_WORD32B;
}

}  // namespace

se_sdk::HostEvent PinChangeEvent(std::int32_t pin, std::int32_t status, std::int32_t value,
                                 std::uint32_t at) {
    se_sdk::HostEvent event;
    // value carries the pin status, value2 the pin value and extra the host pin number; WriteValue
    // reads value2 and extra.
    event.time_stamp = at;
    event.event_type = se_sdk::EVENT_PIN_CHANGE;
    event.value = status;
    event.value2 = value;
    event.extra = pin;
    return event;
}

bool DescribeModule(const Entries& entries, ModuleDescription* description, std::string* error,
                    bool misalignStack, std::int32_t moduleIndex, std::int32_t kind,
                    se_sdk::HostWord hostData) {
    auto fail = [error](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    // A generation-1 library exports only main, which takes no module index.
    if (entries.generation == Generation::One && moduleIndex != 0) {
        return fail("a generation-1 library offers module 0 only, not module " +
                    std::to_string(moduleIndex));
    }
    ModuleDescription found;
    found.generation = entries.generation;
    found.moduleIndex = moduleIndex;
    se_sdk::ModuleInfo info;
    // Zeroed so that texts the module leaves unset read as null and become empty strings.
    std::memset(&info, 0, sizeof info);
    if (entries.generation == Generation::Two) {
        if (entries.getModuleProperties == nullptr) return fail("no getModuleProperties entry");
        // A zero answer from getModuleProperties means the module index is refused.
        if (CallEntry(misalignStack, entries.getModuleProperties, moduleIndex, &info) == 0) {
            return fail("getModuleProperties refused module " + std::to_string(moduleIndex));
        }
        found.version = info.version;
    }
    DriverOptions options;
    options.misalignStack = misalignStack;
    // A temporary instance is created only to read its properties and pins, then closed below.
    Driver driver(
        entries.generation,
        CreateModule(entries, misalignStack, Driver::Callback(), moduleIndex, kind, hostData),
        options);
    // Ends here when CreateModule returned null, or when registration failed and the constructor
    // closed the Driver.
    if (driver.closed()) return fail("the module could not be created");
    if (entries.generation == Generation::One) {
        if (driver.Dispatch(se_sdk::SEMOD_GET_MODULE_PROPERTIES, 0, 0, &info) == 0) {
            return fail("the module gave no properties");
        }
        // Generation 1 answers its version through the dispatcher; generation 2 took it from
        // ModuleInfo above.
        found.version = static_cast<std::int32_t>(driver.Dispatch(se_sdk::SEMOD_GET_VERSION));
    }
    found.name = ModuleText(info.name);
    found.id = ModuleText(info.id);
    found.about = ModuleText(info.about);
    found.pins = driver.ReadPins();
    // The variable addresses belong to this temporary instance, which closes next, so they are
    // cleared.
    for (PinDescription& pin : found.pins) pin.variable = nullptr;
    driver.Close();
    *description = std::move(found);
    return true;
}

se_sdk::HostCallback Driver::Callback() { return &DriverCallback; }

// Returns null when the generation's entry is missing, or when a generation-1 module other than 0
// is asked for.
void* CreateModule(const Entries& entries, bool misalignStack, se_sdk::HostCallback callback,
                   std::int32_t moduleIndex, std::int32_t kind, se_sdk::HostWord hostData) {
    if (entries.generation == Generation::One) {
        if (entries.main == nullptr || moduleIndex != 0) return nullptr;
        return CallEntry(misalignStack, entries.main, callback);
    }
    if (entries.makeModule == nullptr) return nullptr;
    return CallEntry(misalignStack, entries.makeModule, moduleIndex, kind, callback, hostData);
}

Driver::Driver(Generation generation, void* record, const DriverOptions& options)
    : m_generation(generation), m_options(options), m_clock(options.startClock) {
    // With no record the Driver stays closed, and Dispatch and Close then return 0.
    if (record == nullptr) return;
    m_record = record;
    if (generation == Generation::Two) {
        // The routine present at creation counts as announced.
        m_announcedRoutine = static_cast<se_sdk2::ModuleRecord*>(record)->process;
    }
    // A record that fails to register is closed at once.
    if (!detail::RegisterRecord(record, this)) Close();
}

void Driver::NoteRoutine(std::int32_t opcode, const se_sdk::HostEvent* event) {
    // Only the first unannounced change is kept; later ones leave m_unannounced as it is.
    if (m_generation != Generation::Two || m_record == nullptr || m_unannounced.seen) return;
    // A routine that is unchanged, or that SEHOST_PROCESS_CHANGED made the announced one, is not
    // noted.
    if (static_cast<se_sdk2::ModuleRecord*>(m_record)->process == m_announcedRoutine) return;
    m_unannounced.seen = true;
    m_unannounced.opcode = opcode;
    if (event != nullptr) m_unannounced.event = *event;
    m_unannounced.clock = m_clock;
}

Driver::~Driver() {
    if (m_record != nullptr) Close();
}

std::vector<PinDescription> Driver::ReadPins() {
    // Enough for any module, and a stop for one that never refuses.
    constexpr std::int32_t kMaxDescriptions = 4096;
    std::vector<PinDescription> pins;
    std::int32_t hostIndex = 0;
    // Descriptions are requested in order until the module refuses. Host indices count up only
    // over kept descriptions: for example, descriptions 0, 1 (skipped) and 2 get host pins 0, -1
    // and 1.
    for (std::int32_t d = 0; d < kMaxDescriptions; ++d) {
        se_sdk::PinInfo info;
        // Zeroed for each description so fields the module leaves unset read as 0 or null.
        std::memset(&info, 0, sizeof info);
        if (Dispatch(se_sdk::SEMOD_GET_PIN_INFO, d, 0, &info) == 0) break;
        PinDescription pin;
        pin.index = d;
        pin.hostIndex = IsSkipped(m_generation, info.flags) ? -1 : hostIndex++;
        pin.name = ModuleText(info.name);
        pin.direction = info.direction;
        pin.datatype = info.datatype;
        // The has-flags capture null before ModuleText folds it into an empty string.
        pin.hasDefaultText = info.default_text != nullptr;
        pin.defaultText = ModuleText(info.default_text);
        pin.hasExtraText = info.extra_text != nullptr;
        pin.extraText = ModuleText(info.extra_text);
        pin.flags = info.flags;
        pin.variable = info.variable;
        pins.push_back(pin);
    }
    return pins;
}

void Driver::SetPins(const std::vector<PinDescription>& pins, std::int32_t pinCount,
                     float* const* buffers) {
    // buffers is kept as a pointer and read again by PinBuffer, so the array has to stay valid
    // while the module runs.
    m_pinCount = pinCount;
    m_buffers = buffers;
    // One empty slot per host pin; a negative pinCount gives none.
    m_valueTargets.assign(static_cast<std::size_t>(std::max<std::int32_t>(pinCount, 0)), {});
    for (const PinDescription& pin : pins) {
        // Skipped descriptions and host indices at or past pinCount are not bound, and repeated
        // pins past the described ones get nothing here.
        if (pin.hostIndex < 0 || pin.hostIndex >= pinCount) continue;
        // Only generation 2 has stored values written by the Driver, in WriteValue; the
        // generation-1 frame stores them itself.
        if (m_generation == Generation::Two && IsStoredValue(pin.datatype)) {
            m_valueTargets[static_cast<std::size_t>(pin.hostIndex)] = {pin.variable, pin.datatype};
        }
        if (pin.datatype != se_sdk::DATATYPE_AUDIO || pin.variable == nullptr) continue;
        float* address = buffers[pin.hostIndex];
        // The buffer address is copied byte for byte into the module's pointer variable.
        std::memcpy(pin.variable, &address, sizeof address);
    }
}

float* Driver::PinBuffer(std::int32_t pin) const {
    if (m_buffers == nullptr || pin < 0 || pin >= m_pinCount) return nullptr;
    return m_buffers[pin];
}

se_sdk::HostWord Driver::Dispatch(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                  void* ptr, float opt) {
    // A closed Driver answers 0 without calling the module.
    if (m_record == nullptr) return 0;
    const bool misalign = m_options.misalignStack;
    if (m_generation == Generation::One) {
        auto* record = static_cast<se_sdk::ModuleRecord*>(m_record);
        return CallEntry(misalign, record->dispatcher, record, opcode, index, value, ptr, opt);
    }
    auto* record = static_cast<se_sdk2::ModuleRecord*>(m_record);
    const se_sdk::HostWord result =
        CallEntry(misalign, record->dispatcher, record, opcode, index, value, ptr, opt);
    // SEMOD_CLOSE is not checked for a routine change, since Close unregisters the record right
    // after.
    if (opcode != se_sdk::SEMOD_CLOSE) NoteRoutine(opcode, nullptr);
    return result;
}

void Driver::Start(float sampleRate, std::int32_t blockSize) {
    // The sample rate travels in opt and the block size in value; both are sent before SEMOD_OPEN.
    Dispatch(se_sdk::SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, sampleRate);
    Dispatch(se_sdk::SEMOD_SET_BLOCK_SIZE, 0, blockSize);
    Dispatch(se_sdk::SEMOD_OPEN);
}

se_sdk::HostWord Driver::Close() {
    if (m_record == nullptr) return 0;
    const se_sdk::HostWord result = Dispatch(se_sdk::SEMOD_CLOSE);
    detail::UnregisterRecord(m_record);
    m_record = nullptr;
    // Held events and value targets refer to the closed module, so they are dropped.
    m_held.clear();
    m_valueTargets.clear();  // the variables went with the module
    return result;
}

void Driver::AddEvent(const se_sdk::HostEvent& event) {
    if (m_generation == Generation::One) {
        se_sdk::HostEvent copy = event;  // the module copies it during the call
        Dispatch(se_sdk::SEMOD_ADD_EVENT, 0, 0, &copy);
        return;
    }
    // After every held event due at the same time or earlier.
    const std::int32_t due = ClockDistance(m_clock, event.time_stamp);
    const auto place = std::upper_bound(m_held.begin(), m_held.end(), due,
                                        [this](std::int32_t time, const se_sdk::HostEvent& held) {
                                            return time < ClockDistance(m_clock, held.time_stamp);
                                        });
    m_held.insert(place, event);
}

void Driver::ReserveEvents(std::int32_t count) {
    // A zero or negative count reserves nothing.
    if (count > 0) m_held.reserve(static_cast<std::size_t>(count));
}

bool Driver::Process(std::int32_t offset, std::int32_t frames) {
    // A sleeping module is skipped while nothing is pending, but the skipped block still advances
    // the clock. Generation 1 asks the module whether its queue is empty, while generation 2
    // checks the held events.
    if (m_options.honourSleep && m_sleeping) {
        const bool pending = m_generation == Generation::One
                                 ? Dispatch(se_sdk::SEMOD_QUEUE_EMPTY) == 0
                                 : !m_held.empty();
        if (!pending) {
            ++m_skippedCalls;
            m_clock += static_cast<std::uint32_t>(frames);
            return false;
        }
        m_sleeping = false;
        Resume(0);
    }
    if (m_observer != nullptr) m_observer->BeforeBlock(offset, frames);

    if (m_generation == Generation::One) {
        CallProcess(offset, frames);
        m_clock += static_cast<std::uint32_t>(frames);
        return true;
    }
    // Generation 2: the host cuts the block at each due event.
    std::int32_t left = frames;
    while (!m_held.empty()) {
        // Overdue events, with a negative distance, are clamped to 0 and delivered before any
        // audio in this call.
        const std::int32_t due =
            std::max<std::int32_t>(ClockDistance(m_clock, m_held.front().time_stamp), 0);
        // Events due at or after the block end wait for a later call. Example: with 64 frames and
        // an event due in 20, the module processes 20, the event is delivered, and then the
        // remaining 44 are processed.
        if (due >= left) break;
        if (due > 0) {
            CallProcess(offset, due);
            offset += due;
            left -= due;
            m_clock += static_cast<std::uint32_t>(due);
        }
        const se_sdk::HostEvent event = m_held.front();
        m_held.erase(m_held.begin());
        CallEvent(event);
        // Stops when the Driver was closed during the event call, leaving the rest of the block
        // unprocessed.
        if (m_record == nullptr) return true;
    }
    CallProcess(offset, left);
    m_clock += static_cast<std::uint32_t>(left);
    return true;
}

template <class Call>
void Driver::RunEntry(const Call& call) {
    // Without an entry window the module is called directly on this thread.
    if (m_entryWindow == nullptr) {
        call();
        return;
    }
    m_entryWindow->Run(call);
}

void Driver::CallProcess(std::int32_t offset, std::int32_t frames) {
    if (m_observer != nullptr) {
        ModuleCall call;
        call.kind = ModuleCall::Process;
        call.bufferOffset = offset;
        call.sampleFrames = frames;
        call.clock = m_clock;
        m_observer->OnModuleCall(call);
    }
    const bool misalign = m_options.misalignStack;
    if (m_generation == Generation::One) {
        auto* record = static_cast<se_sdk::ModuleRecord*>(m_record);
        // The generation-1 process routine receives the record itself; generation 2 below receives
        // record->object.
        RunEntry([&] { CallEntry(misalign, record->process, record, offset, frames); });
        return;
    }
    // Read afresh: the module may have changed its routine since the last piece.
    auto* record = static_cast<se_sdk2::ModuleRecord*>(m_record);
    RunEntry([&] { CallEntry(misalign, record->process, record->object, offset, frames); });
    // In m_unannounced.opcode, -1 marks a process call and -2 an event call.
    NoteRoutine(-1, nullptr);
}

void Driver::WriteValue(const se_sdk::HostEvent& event) const {
    // Only a pin change for an existing host pin with a bound variable is written.
    if (event.event_type != se_sdk::EVENT_PIN_CHANGE || event.extra < 0 ||
        event.extra >= static_cast<std::int32_t>(m_valueTargets.size())) {
        return;
    }
    const ValueTarget& target = m_valueTargets[static_cast<std::size_t>(event.extra)];
    if (target.variable == nullptr) return;
    switch (target.datatype) {
        case se_sdk::DATATYPE_LIST: {
            // A list value keeps its low 16 bits; for example, 0x12345 stores 0x2345.
            const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(event.value2));
            std::memcpy(target.variable, &low, sizeof low);
            break;
        }
        case se_sdk::DATATYPE_SWITCH: {
            // Any non-zero value stores a single byte 1.
            const std::uint8_t on = event.value2 != 0 ? 1 : 0;
            std::memcpy(target.variable, &on, sizeof on);
            break;
        }
        default:
            // Other stored types take the whole of value2.
            std::memcpy(target.variable, &event.value2, sizeof event.value2);
            break;
    }
}

void Driver::CallEvent(const se_sdk::HostEvent& event) {
    if (m_observer != nullptr) {
        ModuleCall call;
        call.kind = ModuleCall::Event;
        call.event = event;
        call.clock = m_clock;
        m_observer->OnModuleCall(call);
    }
    // The variable is written before the handler runs, so the module already sees the new value
    // inside it.
    WriteValue(event);
    auto* record = static_cast<se_sdk2::ModuleRecord*>(m_record);
    const se_sdk::HostEvent* block = &event;  // read by the module during the call only
    RunEntry(
        [&] { CallEntry(m_options.misalignStack, record->eventHandler, record->object, block); });
    NoteRoutine(-2, &event);
}

se_sdk::HostWord Driver::AnswerHostCall(std::int32_t opcode, std::int32_t index,
                                        se_sdk::HostWord value, void* ptr, float opt) {
    if (m_observer != nullptr) {
        // The observer hears every call, with the current clock, before it is answered.
        m_observer->HearHostCall(MakeHostCall(opcode, index, value, ptr, opt, m_clock));
    }
    switch (opcode) {
        case se_sdk::SEHOST_SAMPLE_CLOCK:
            // The clock advances in Process by the frames of each block or piece, skipped sleep
            // blocks included.
            return static_cast<se_sdk::HostWord>(m_clock);
        case se_sdk::SEHOST_PIN_BUFFER:
            return static_cast<se_sdk::HostWord>(
                reinterpret_cast<std::uintptr_t>(PinBuffer(index)));
        case se_sdk::SEHOST_SLEEP:
            // The request is always counted, but Process acts on it only when options.honourSleep
            // is set.
            m_sleeping = true;
            ++m_sleepRequests;
            return 0;
        case se_sdk::SEHOST_PIN_COUNT:
            return m_pinCount;
        case se_sdk::SEHOST_PROCESS_CHANGED:
            ++m_processChanges;
            if (m_generation == Generation::Two && m_record != nullptr) {
                // The routine in the record at this moment becomes the announced one, so
                // NoteRoutine ignores it.
                m_announcedRoutine = static_cast<se_sdk2::ModuleRecord*>(m_record)->process;
            }
            return 0;
        default:
            // Unknown opcodes are answered with 0.
            return 0;
    }
}

}  // namespace host
