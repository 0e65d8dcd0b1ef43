// Entry calls made with the stack at 4 mod 16, as a host that keeps only
// 4-byte alignment makes them.
#include <gtest/gtest.h>

#include "AlignmentProbe.h"
#include "FakeModule2.h"
#include "host/Host.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"

namespace host_test {
namespace {

using namespace se_sdk;

// The thunk sets the stack to 4 mod 16 at the call; the call then pushes a 4-byte return address,
// so the entry sees 0.
TEST(Misalign, ThunkLeavesTheStackAtFourModSixteen) {
    if (!host::kCanMisalignStack) GTEST_SKIP() << "no thunk on this target";
    EXPECT_EQ(host::ProbeEntryStack(true), 0)
        << "esp % 16 at entry: 4 at the call, less the return address";
}

#if defined(_WIN32)

// Every entry of the hand-made module notes its entry alignment.
TEST(Misalign, EveryGeneration2EntryIsCalledMisaligned) {
    // Without the probes the counts stay at zero, and the alignment check below would pass with
    // nothing measured.
    ASSERT_TRUE(EntriesInstrumented());
    host::Plugin fake(FakeModule2::Entries());
    host::InstanceOptions options;
    options.misalignStack = true;
    options.blockSize = 32;
    // The reset comes before Describe so that the counts cover its entry calls as well.
    ResetEntryAlignment();
    host::ModuleDescription d;
    ASSERT_TRUE(
        fake.Describe(&d, nullptr, options));  // getModuleProperties, makeModule, dispatcher
    auto instance = fake.CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    instance->Start();
    instance->PinChange(FakeModule2::kModePin, PIN_STATUS_ONE_CHANGE, 1, 8);
    instance->Process(32);  // pass, event entry, invert
    instance->Close();
    // Zero bits are expected when every entry is misaligned, and a non-zero value for the aligned
    // run below; that shows the probes can tell the two cases apart.
    EXPECT_GE(EntryCount(), 10u);
    EXPECT_EQ(EntryAlignmentBits(), 0u);

    // The probes do see aligned entries: the thunk's counterpart.
    ResetEntryAlignment();
    host::InstanceOptions aligned;
    aligned.blockSize = 32;
    // The same plug-in, but misalignStack is left at its default for this instance.
    auto plain = fake.CreateInstance(aligned);
    ASSERT_NE(plain, nullptr);
    plain->Start();
    plain->Process(32);
    plain->Close();
    EXPECT_NE(EntryAlignmentBits(), 0u);
}

// Tavrel's own main, dispatcher and process, each reached misaligned.
TEST(Misalign, EveryGeneration1EntryIsCalledMisaligned) {
    ASSERT_TRUE(EntriesInstrumented());
    host::LoadResult tavrel = host::Plugin::Load(host::PluginPath("Tavrel"));
    ASSERT_TRUE(tavrel) << tavrel.message;
    // The entry table is copied and its main wrapped in a probe; a Plugin built from the copy then
    // reaches the library only through that probe.
    host::Entries entries = tavrel.plugin->entries();
    entries.main = ProbedMain(entries.main);
    host::Plugin probed(entries);
    host::InstanceOptions options;
    options.misalignStack = true;
    options.blockSize = 32;
    ResetEntryAlignment();
    auto instance = probed.CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(EntryCount(), 1u);
    // From here on the instance record's entries are probed as well, so the calls that follow are
    // counted; main alone was counted before.
    ProbeRecord(instance->record1());
    instance->Start();  // three dispatcher calls
    instance->PinChange(0, PIN_STATUS_STREAMING, 0, 4);
    EXPECT_TRUE(instance->Process(32));  // process
    EXPECT_EQ(instance->Close(), 1);
    // Seven counted entries in all, from creation through Close.
    EXPECT_EQ(EntryCount(), 7u);
    EXPECT_EQ(EntryAlignmentBits(), 0u);
}

// The real plug-ins keep working when every entry comes misaligned.
TEST(Misalign, BothPluginsRunMisaligned) {
    host::InstanceOptions options;
    options.misalignStack = true;
    options.blockSize = 64;

    host::LoadResult tavrel = host::Plugin::Load(host::PluginPath("Tavrel"));
    ASSERT_TRUE(tavrel) << tavrel.message;
    host::ModuleDescription d;
    // The description d is reused: the Sarnic Describe below overwrites it.
    ASSERT_TRUE(tavrel.plugin->Describe(&d, nullptr, options));
    EXPECT_EQ(d.pins.size(), 12u);
    auto filter = tavrel.plugin->CreateInstance(options);
    ASSERT_NE(filter, nullptr);
    filter->Start();
    filter->SetInputConstant(0, 0.1f);
    filter->PinChange(0, PIN_STATUS_STREAMING, 0, 0);
    filter->PinChange(1, PIN_STATUS_STREAMING, 0, 10);
    filter->SetListValue(3, 2, 20);
    EXPECT_TRUE(filter->Process(64));
    EXPECT_TRUE(filter->Process(64));
    EXPECT_TRUE(filter->GuardsIntact());
    EXPECT_EQ(filter->Close(), 1);

    host::LoadResult sarnic = host::Plugin::Load(host::PluginPath("Sarnic"));
    ASSERT_TRUE(sarnic) << sarnic.message;
    ASSERT_TRUE(sarnic.plugin->Describe(&d, nullptr, options));
    EXPECT_EQ(d.name, "Sarnic");
    auto gate = sarnic.plugin->CreateInstance(options);
    ASSERT_NE(gate, nullptr);
    gate->Start();
    gate->SetInputConstant(0, 0.5f);
    gate->SetInputConstant(1, 0.25f);
    gate->PinChange(0, PIN_STATUS_STREAMING, 0, 5);
    EXPECT_TRUE(gate->Process(64));
    // The input of 0.5 is above the threshold of 0.25, so the gate passes it unchanged: 64 samples
    // of 0.5.
    EXPECT_EQ(gate->ReadLast(2), std::vector<float>(64, 0.5f));
    EXPECT_EQ(gate->ReportedStatus(2), PIN_STATUS_STREAMING);
    EXPECT_EQ(gate->Close(), 1);
}

#endif

}  // namespace
}  // namespace host_test
