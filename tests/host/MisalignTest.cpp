// Entry calls made with the stack at 4 mod 16, as a host that keeps only
// 4-byte alignment makes them.
#include <gtest/gtest.h>

#include "FakeModule2.h"
#include "host/Host.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"

namespace host_test {
namespace {

using namespace se_sdk;

TEST(Misalign, ThunkLeavesTheStackAtFourModSixteen) {
    if (!host::kCanMisalignStack) GTEST_SKIP() << "no thunk on this target";
    EXPECT_EQ(host::ProbeEntryStack(true), 0)
        << "esp % 16 at entry: 4 at the call, less the return address";
}

#if defined(_WIN32)

// Every entry of the hand-made module notes its entry alignment.
TEST(Misalign, EveryGeneration2EntryIsCalledMisaligned) {
    ASSERT_TRUE(FakeEntriesInstrumented());
    host::Plugin fake(FakeModule2::Entries());
    host::InstanceOptions options;
    options.misalignStack = true;
    options.blockSize = 32;
    ResetFakeEntryAlignment();
    host::ModuleDescription d;
    ASSERT_TRUE(
        fake.Describe(&d, nullptr, options));  // getModuleProperties, makeModule, dispatcher
    auto instance = fake.CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    instance->Start();
    instance->PinChange(FakeModule2::kModePin, PIN_STATUS_ONE_CHANGE, 1, 8);
    instance->Process(32);  // pass, event entry, invert
    instance->Close();
    EXPECT_GE(FakeEntryCount(), 10u);
    EXPECT_EQ(FakeEntryAlignmentBits(), 0u);

    // The instrumentation does see aligned entries: the thunk's counterpart.
    ResetFakeEntryAlignment();
    host::InstanceOptions aligned;
    aligned.blockSize = 32;
    auto plain = fake.CreateInstance(aligned);
    ASSERT_NE(plain, nullptr);
    plain->Start();
    plain->Process(32);
    plain->Close();
    EXPECT_NE(FakeEntryAlignmentBits(), 0u);
}

// The real plug-ins keep working when every entry comes misaligned.
TEST(Misalign, BothPluginsRunMisaligned) {
    host::InstanceOptions options;
    options.misalignStack = true;
    options.blockSize = 64;

    host::LoadResult tavrel = host::Plugin::Load(host::PluginPath("Tavrel"));
    ASSERT_TRUE(tavrel) << tavrel.message;
    host::ModuleDescription d;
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
    EXPECT_EQ(gate->ReadLast(2), std::vector<float>(64, 0.5f));
    EXPECT_EQ(gate->ReportedStatus(2), PIN_STATUS_STREAMING);
    EXPECT_EQ(gate->Close(), 1);
}

#endif

}  // namespace
}  // namespace host_test
