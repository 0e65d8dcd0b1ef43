// Sarnic through its library and the host emulator: the two exports, the
// record makeModule answers, and every dispatcher opcode on the gate.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Sarnic.h"

namespace gate_test {
namespace {

using namespace se_sdk;

const char kUntouchedText[] = "untouched";

// Fills a ModuleInfo with recognisable values: all three texts point at kUntouchedText and the
// reserved words hold 12 and 16, so any field the library writes can be told apart.
ModuleInfo UntouchedInfo() {
    ModuleInfo info;
    std::memset(&info, 0, sizeof info);
    info.name = info.id = info.about = kUntouchedText;
    info.reserved12 = 12;
    info.reserved16 = 16;
    info.version = -1;
    return info;
}

// Splits on newline characters keeping empty pieces: text a, newline, b gives a and b, while a
// trailing newline adds an empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // When find returns npos, end - start is huge and substr takes the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

TEST(SarnicExports, GetModulePropertiesDescribesModuleZeroOnly) {
    const host::Entries& entries = Sarnic().entries();
    ASSERT_EQ(Sarnic().generation(), host::Generation::Two);

    // Indices other than 0 answer 0 and leave the three text pointers alone.
    for (std::int32_t index : {1, 2, -1}) {
        SCOPED_TRACE(index);
        ModuleInfo info = UntouchedInfo();
        EXPECT_EQ(entries.getModuleProperties(index, &info), 0);
        EXPECT_EQ(info.version, 2230) << "written whatever the index";
        EXPECT_EQ(info.name, kUntouchedText);
        EXPECT_EQ(info.id, kUntouchedText);
        EXPECT_EQ(info.about, kUntouchedText);
    }
    EXPECT_EQ(entries.getModuleProperties(0, nullptr), 0) << "nowhere to write";

    ModuleInfo info = UntouchedInfo();
    ASSERT_EQ(entries.getModuleProperties(0, &info), 1);
    EXPECT_STREQ(info.name, "Sarnic");
    EXPECT_STREQ(info.id, "Sarnic 1.1+");
    EXPECT_EQ(info.version, 2230);
    EXPECT_EQ(info.reserved12, 12) << "words 12 and 16 are not written";
    EXPECT_EQ(info.reserved16, 16);

    const std::vector<std::string> lines = Lines(info.about);
    ASSERT_EQ(lines.size(), 4u) << info.about;
    EXPECT_EQ(lines[0], "Sarnic v1.1");
    EXPECT_NE(lines[1].find("Copyright"), std::string::npos);
    EXPECT_EQ(lines[2].rfind("https://", 0), 0u);
    EXPECT_NE(lines[2].find("example.com"), std::string::npos);
    EXPECT_NE(lines[3].find("@example.com"), std::string::npos);
    for (const std::string& line : lines) EXPECT_FALSE(line.empty());

    // The texts are the library's constants: the same addresses every time.
    ModuleInfo again = UntouchedInfo();
    entries.getModuleProperties(0, &again);
    EXPECT_EQ(again.name, info.name);
    EXPECT_EQ(again.about, info.about);
}

TEST(SarnicExports, DescriptionThroughTheHost) {
    host::ModuleDescription description;
    std::string error;
    // Describe reads the plug-in the way the host does, so pin names, directions and host indices
    // are checked as a host sees them.
    ASSERT_TRUE(Sarnic().Describe(&description, &error)) << error;
    EXPECT_EQ(description.name, "Sarnic");
    EXPECT_EQ(description.id, "Sarnic 1.1+");
    EXPECT_EQ(description.version, 2230);
    struct Expected {
        const char* name;
        std::int32_t direction;
    } expected[] = {
        {"Input", DIRECTION_IN}, {"Threshold", DIRECTION_IN}, {"Output", DIRECTION_OUT}};
    ASSERT_EQ(description.pins.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const host::PinDescription& pin = description.pins[i];
        EXPECT_EQ(pin.name, expected[i].name);
        EXPECT_EQ(pin.direction, expected[i].direction);
        EXPECT_EQ(pin.datatype, DATATYPE_AUDIO);
        EXPECT_FALSE(pin.hasDefaultText);
        EXPECT_FALSE(pin.hasExtraText);
        EXPECT_EQ(pin.flags, 0);
        EXPECT_EQ(pin.hostIndex, static_cast<std::int32_t>(i));
    }
}

// Each pair here differs from index 0, kind 1 in at least one part, and each is refused with null.
TEST(SarnicExports, MakeModuleRefusesOtherIndicesAndKinds) {
    host::ClearOrphanCalls();
    const se_sdk2::MakeModuleExport makeModule = Sarnic().entries().makeModule;
    struct Refusal {
        std::int32_t index;
        std::int32_t kind;
    } refusals[] = {{0, 2}, {1, 1}, {0, 0}, {-1, 1}, {0, -1}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(testing::Message() << r.index << ", " << r.kind);
        EXPECT_EQ(makeModule(r.index, r.kind, host::Plugin::Callback(), 77), nullptr);
    }
    host::InstanceOptions options;
    options.kind = 2;
    EXPECT_EQ(Sarnic().CreateInstance(options), nullptr);
    // Orphan calls were cleared at the top of the test, so this count covers only the refused
    // constructions above.
    EXPECT_EQ(host::OrphanCalls().Size(), 0u);
}

TEST(SarnicExports, MakeModuleAnswersAFilledRecordAndCallsNoHost) {
    host::InstanceOptions options;
    options.hostData = 0x5A5A1234;
    auto instance = Sarnic().CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    auto other = Sarnic().CreateInstance(options);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(instance->record(), other->record()) << "independent instances";

    // Host data comes back as passed, object and the three routines are set, and every reserved
    // word is zero except reserved4, which is 1.
    const se_sdk2::ModuleRecord& r = *instance->record2();
    EXPECT_EQ(r.magic, 0x5345507Bu);
    EXPECT_EQ(r.reserved4, 1);
    EXPECT_EQ(r.hostData, 0x5A5A1234);
    EXPECT_NE(r.object, nullptr);
    EXPECT_EQ(r.reserved16, 0);
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_NE(r.process, nullptr);
    EXPECT_NE(r.eventHandler, nullptr);
    for (std::int32_t word : r.reserved32) EXPECT_EQ(word, 0);
    EXPECT_EQ(other->record2()->process, r.process) << "both start with the default routine";
    EXPECT_EQ(other->record2()->dispatcher, r.dispatcher);

#if UINTPTR_MAX == 0xFFFFFFFFu
    // The twelve words exactly as a 32-bit host reads them.
    std::uint32_t words[12];
    // On these builds the record is exactly twelve 32-bit words, so it can be compared word by
    // word.
    static_assert(sizeof words == sizeof r);
    std::memcpy(words, &r, sizeof words);
    const std::uint32_t expected[12] = {
        0x5345507Bu,
        1,
        0x5A5A1234u,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r.object)),
        0,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r.dispatcher)),
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r.process)),
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r.eventHandler)),
        0,
        0,
        0,
        0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
#endif

    EXPECT_EQ(instance->Log().Size(), 0u) << "construction calls no host";
}

// Before Open the record carries the default routine, which writes no buffer, so the output keeps
// the 0.25 it was given and the host log stays empty.
TEST(SarnicExports, TheDefaultRoutineLeavesEveryBufferUntouched) {
    auto instance = Sarnic().CreateInstance();
    ASSERT_NE(instance, nullptr);
    instance->SetInputConstant(kInput, 0.5f);
    instance->SetInputConstant(kThreshold, 0.0f);
    instance->SetInputConstant(kOutput, 0.25f);
    EXPECT_TRUE(instance->Process(0, 64));
    for (float sample : instance->Read(kOutput, 0, instance->BufferFrames())) {
        ASSERT_EQ(sample, 0.25f);
    }
    EXPECT_TRUE(instance->GuardsIntact());
    EXPECT_EQ(instance->Log().Size(), 0u);
}

// Open makes exactly two host calls, pin count then process changed, and leaves a different
// routine in the record.
TEST(SarnicDispatcher, OpenAsksThePinCountThenAnnouncesTheGate) {
    auto instance = Sarnic().CreateInstance();
    ASSERT_NE(instance, nullptr);
    const se_sdk2::ProcessRoutine initial = instance->record2()->process;
    EXPECT_EQ(instance->Dispatch(SEMOD_OPEN), 0);
    EXPECT_EQ(instance->Log().Opcodes(),
              (std::vector<std::int32_t>{SEHOST_PIN_COUNT, SEHOST_PROCESS_CHANGED}));
    EXPECT_NE(instance->record2()->process, initial);
    EXPECT_EQ(instance->ProcessChanges(), 1);
}

// Every byte is pre-filled with 0x5C and both text pointers with marker, so the test sees that
// only name, direction, datatype and variable change.
TEST(SarnicDispatcher, GetPinInfoWritesExactlyFourFields) {
    auto instance = Sarnic().CreateInstance();
    ASSERT_NE(instance, nullptr);
    const char* const names[] = {"Input", "Threshold", "Output"};
    const std::int32_t directions[] = {DIRECTION_IN, DIRECTION_IN, DIRECTION_OUT};
    const char marker[] = "marker";
    std::set<void*> variables;
    for (std::int32_t index : {0, 1, 2, 3, -1, 1000}) {
        SCOPED_TRACE(index);
        PinInfo info;
        std::memset(&info, 0x5C, sizeof info);
        info.default_text = marker;
        info.extra_text = marker;
        PinInfo before = info;
        const HostWord answer = instance->Dispatch(SEMOD_GET_PIN_INFO, index, 0, &info);
        if (index < 0 || index > 2) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "nothing written";
            continue;
        }
        EXPECT_EQ(answer, 1);
        EXPECT_STREQ(info.name, names[index]);
        EXPECT_EQ(info.direction, directions[index]);
        EXPECT_EQ(info.datatype, DATATYPE_AUDIO);
        EXPECT_NE(info.variable, nullptr);
        variables.insert(info.variable);
        EXPECT_EQ(info.default_text, marker);
        EXPECT_EQ(info.extra_text, marker);
        EXPECT_EQ(info.flags, before.flags);
        EXPECT_EQ(info.reserved28, before.reserved28);
    }
    EXPECT_EQ(variables.size(), 3u) << "three distinct fields";
    // A null info pointer answers 0 even for a valid index.
    EXPECT_EQ(instance->Dispatch(SEMOD_GET_PIN_INFO, 0, 0, nullptr), 0);
}

TEST(SarnicDispatcher, ResumeCommandAndMissingOpcodesAnswerZeroAndChangeNothing) {
    auto instance = Sarnic().CreateInstance();
    ASSERT_NE(instance, nullptr);
    // After Start the record holds the gate routine; the snapshot and the cleared log then catch
    // any change or host call the dispatches make.
    instance->Start();
    instance->Log().Clear();
    se_sdk2::ModuleRecord before;
    std::memcpy(&before, instance->record2(), sizeof before);

    HostEvent event{0, EVENT_PIN_CHANGE, 0, 0, 0};
    int target = 0;
    struct Call {
        std::int32_t opcode;
        std::int32_t index;
        HostWord value;
        void* ptr;
    } calls[] = {
        {SEMOD_RESUME, 0, 0, nullptr},
        {SEMOD_RESUME, 5, 0, nullptr},
        {SEMOD_RESUME, -3, 0, nullptr},
        {SEMOD_HOST_COMMAND, 1, 2, &target},
        {4, 0, 0, &target},
        {5, 0, 0, &target},
        {7, 0, 0, &event},
        {9, 0, 0, &target},
        {10, 0, 0, nullptr},
        {11, 0, 0, nullptr},
        {14, 0, 0, nullptr},
        {-1, 0, 0, nullptr},
    };
    // Resume with any index, a host command, and opcodes the gate does not handle, including -1,
    // must all answer 0.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(instance->Dispatch(c.opcode, c.index, c.value, c.ptr), 0);
    }
    // Comparing the record's raw bytes shows the routine and every other word survived.
    EXPECT_EQ(std::memcmp(&before, instance->record2(), sizeof before), 0);
    EXPECT_EQ(instance->Log().Size(), 0u) << "opcode 7 adds no event; nothing reaches the host";
    EXPECT_EQ(target, 0);
}

// The ProcessInfo block is one per library, but its function member is filled for the asking
// instance: the first query names the gate routine, the second a different function record naming
// the default routine.
TEST(SarnicDispatcher, ProcessInfoIsSharedAndNamesTheAskingInstance) {
    auto first = Sarnic().CreateInstance();
    auto second = Sarnic().CreateInstance();
    ASSERT_TRUE(first && second);
    first->Start();  // first now runs the gate, second the default routine

    const auto* info =
        reinterpret_cast<const se_sdk2::ProcessInfo*>(first->Dispatch(SEMOD_GET_PROCESS_INFO));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->one, 1);
    // size matches the ProcessFunction record, which is 16 bytes on 32-bit builds.
    EXPECT_EQ(info->size, static_cast<std::int32_t>(sizeof(se_sdk2::ProcessFunction)));
#if UINTPTR_MAX == 0xFFFFFFFFu
    EXPECT_EQ(info->size, 16);
#endif
    EXPECT_EQ(info->zero, 0);
    ASSERT_NE(info->function, nullptr);
    EXPECT_EQ(info->function->entry, first->record2()->process);
    for (std::int32_t word : info->function->zero) EXPECT_EQ(word, 0);
    const se_sdk2::ProcessFunction* firstFunction = info->function;

    const auto* again =
        reinterpret_cast<const se_sdk2::ProcessInfo*>(second->Dispatch(SEMOD_GET_PROCESS_INFO));
    EXPECT_EQ(again, info) << "one record for the library";
    EXPECT_NE(again->function, firstFunction);
    EXPECT_EQ(again->function->entry, second->record2()->process);
    EXPECT_NE(second->record2()->process, first->record2()->process);
}

// Closing one instance returns 1 and leaves the other working: with input 0.75 over threshold 0.5,
// staying still outputs the input unchanged.
TEST(SarnicDispatcher, CloseAnswersOneAndLeavesOtherInstancesWorking) {
    auto closing = Sarnic().CreateInstance();
    auto staying = Sarnic().CreateInstance();
    ASSERT_TRUE(closing && staying);
    closing->Start();
    staying->Start();
    EXPECT_EQ(closing->Close(), 1);
    EXPECT_TRUE(closing->closed());

    staying->SetInputConstant(kInput, 0.75f);
    staying->SetInputConstant(kThreshold, 0.5f);
    ASSERT_TRUE(staying->Process(0, 16));
    for (float sample : staying->ReadLast(kOutput)) EXPECT_EQ(sample, 0.75f);
}

}  // namespace
}  // namespace gate_test
