// GateModule linked in, where the plug-in's boundary hides what is checked:
// which routine is installed, the sleep count, and the Input pin's status
// after a one-off change.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "LoggingHost.h"
#include "gate/GateModule.h"

namespace gate_test {
namespace {

using namespace se_sdk;
using gate::GateModule;

class GateModuleTest : public ::testing::Test {
protected:
    // SEMOD_SET_BLOCK_SIZE of 512 goes before SEMOD_OPEN, and the one-off test below expects the
    // sleep countdown to start at exactly that 512. Clearing the log afterwards leaves each test
    // with only the host calls its own steps cause.
    void SetUp() override {
        host.pinCount = 3;
        host.clock = 777;
        module.getRecord()->dispatcher(module.getRecord(), SEMOD_SET_BLOCK_SIZE, 0, 512, nullptr,
                                       0.0f);
        module.getRecord()->dispatcher(module.getRecord(), SEMOD_OPEN, 0, 0, nullptr, 0.0f);
        host.calls.clear();
    }

    // Delivers a pin-change event straight to the record's event handler. It is stamped with the
    // same 777 the host reports as its clock.
    void Change(std::int32_t pin, std::int32_t status) {
        const HostEvent event{777, EVENT_PIN_CHANGE, status, 0, pin};
        module.getRecord()->eventHandler(module.getRecord()->object, &event);
    }

    // Declared before module, so it is built first and registers itself as the callback's target
    // before the module can call back. It is also destroyed after the module.
    LoggingHost host;
    GateModule module{&LoggingHost::Callback, 0};
};

TEST_F(GateModuleTest, OpenInstallsProcessGate) {
    EXPECT_EQ(module.getRecord()->process, &GateModule::ProcessGate);
    EXPECT_EQ(module.CurrentProcessRoutine(), &GateModule::ProcessGate);
    EXPECT_EQ(module.getBoundPinCount(), 3);
}

TEST_F(GateModuleTest, OneOffInputChangeStartsTheCountdownAndResetsTheInput) {
    Change(GateModule::kInputPin, PIN_STATUS_ONE_CHANGE);
    EXPECT_EQ(module.getRecord()->process, &GateModule::ProcessGateSleep);
    EXPECT_EQ(module.SleepCount(), 512);
    EXPECT_EQ(module.getPin(GateModule::kInputPin)->m_status, PIN_STATUS_STATIC);
    // The order matters. The record's process already holds ProcessGateSleep when the host hears
    // SEHOST_PROCESS_CHANGED. The Output pin's new status goes out with the clock value 777
    // carried in the pointer argument.
    ASSERT_EQ(host.Opcodes(), (std::vector<std::int32_t>{SEHOST_SAMPLE_CLOCK, SEHOST_PIN_STATUS,
                                                         SEHOST_PROCESS_CHANGED}));
    EXPECT_EQ(host.calls[1].index, GateModule::kOutputPin);
    EXPECT_EQ(host.calls[1].value, PIN_STATUS_ONE_CHANGE);
    EXPECT_EQ(reinterpret_cast<HostWord>(host.calls[1].ptr), 777);
    EXPECT_EQ(host.calls[2].processAtCall, &GateModule::ProcessGateSleep);
}

TEST_F(GateModuleTest, StreamingInputKeepsTheCount) {
    Change(GateModule::kInputPin, PIN_STATUS_STATIC);
    float in[4] = {1, 1, 1, 1}, thr[4] = {0, 0, 0, 0}, out[4] = {};
    float** fields[3] = {};
    for (std::int32_t pin = 0; pin < 3; ++pin) {
        PinInfo info{};
        ASSERT_TRUE(module.getPinInfo(pin, &info));
        fields[pin] = static_cast<float**>(info.variable);
    }
    *fields[0] = in;
    *fields[1] = thr;
    *fields[2] = out;
    GateModule::ProcessGateSleep(module.getRecord()->object, 0, 4);
    // Four frames come off the 512 start: 512 - 4 = 508. The switch back to streaming keeps that
    // value.
    EXPECT_EQ(module.SleepCount(), 508);

    Change(GateModule::kInputPin, PIN_STATUS_STREAMING);
    EXPECT_EQ(module.getRecord()->process, &GateModule::ProcessGate);
    EXPECT_EQ(module.SleepCount(), 508);
    EXPECT_EQ(module.getPin(GateModule::kInputPin)->m_status, PIN_STATUS_STREAMING);
}

TEST_F(GateModuleTest, TheCountNeitherWrapsNorStopsAsking) {
    Change(GateModule::kInputPin, PIN_STATUS_STATIC);
    // No buffers are given: the routine writes nothing but still counts.
    void* object = module.getRecord()->object;
    // 512 - 2147483647 = -2147483135. The second call would go below INT32_MIN, and the count is
    // expected to stop there rather than wrap to a large positive value.
    GateModule::ProcessGateSleep(object, 0, 0x7FFFFFFF);
    GateModule::ProcessGateSleep(object, 0, 0x7FFFFFFF);
    EXPECT_EQ(module.SleepCount(), std::numeric_limits<std::int32_t>::min());
    host.calls.clear();
    // With the count at its floor, one more frame must yield exactly one SEHOST_SLEEP and no other
    // host call.
    GateModule::ProcessGateSleep(object, 0, 1);
    EXPECT_EQ(host.Opcodes(), std::vector<std::int32_t>{SEHOST_SLEEP});
}

}  // namespace
}  // namespace gate_test
