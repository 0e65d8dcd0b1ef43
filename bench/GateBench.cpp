// Sarnic's ProcessGate called as the host calls it, straight from the
// record, on blocks that stay in L1: 64 and 1024 samples, with the pieces
// starting on a cache line (offset 0) and at odd offsets, and with the output
// written over the input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/CaseNames.h"
#include "bench/Register.h"
#include "bench/Samples.h"
#include "gate/GateKernel.h"
#include "gate/GateModule.h"
#include "se_sdk/PinCodes.h"

namespace bench {
namespace {

se_sdk::HostWord SE_CDECL GateHostCallback(void*, std::int32_t opcode, std::int32_t,
                                           se_sdk::HostWord, void*, float) {
    return opcode == se_sdk::SEHOST_PIN_COUNT ? gate::GateModule::kPinCount : 0;
}

// One opened gate with its three buffers (room for the largest offset).
class GateRig {
public:
    static constexpr std::int32_t kSlack = 8;

    GateRig(std::int32_t block, bool inPlace)
        : m_input(static_cast<std::size_t>(block + kSlack)),
          m_threshold(static_cast<std::size_t>(block + kSlack)),
          m_output(static_cast<std::size_t>(block + kSlack)) {
        m_module = new gate::GateModule(&GateHostCallback, 0);
        m_record = m_module->getRecord();
        float* buffers[gate::GateModule::kPinCount] = {m_input.data(), m_threshold.data(),
                                                       inPlace ? m_input.data() : m_output.data()};
        for (std::int32_t pin = 0; pin < gate::GateModule::kPinCount; ++pin) {
            se_sdk::PinInfo info = {};
            if (m_record->dispatcher(m_record, se_sdk::SEMOD_GET_PIN_INFO, pin, 0, &info, 0.0f) !=
                    0 &&
                info.variable != nullptr) {
                *static_cast<float**>(info.variable) = buffers[pin];
            }
        }
        m_record->dispatcher(m_record, se_sdk::SEMOD_SET_BLOCK_SIZE, 0, block, nullptr, 0.0f);
        m_record->dispatcher(m_record, se_sdk::SEMOD_OPEN, 0, 0, nullptr, 0.0f);
        se_sdk::HostEvent streaming = {};
        streaming.event_type = se_sdk::EVENT_PIN_CHANGE;
        streaming.value = se_sdk::PIN_STATUS_STREAMING;
        streaming.extra = gate::GateModule::kInputPin;
        m_record->eventHandler(m_record->object, &streaming);

        const auto frames = static_cast<std::size_t>(block + kSlack);
        FillNoise(m_input.data(), frames, 2, 1.0f);
        FillNoise(m_threshold.data(), frames, 3, 0.5f);
    }
    ~GateRig() { m_record->dispatcher(m_record, se_sdk::SEMOD_CLOSE, 0, 0, nullptr, 0.0f); }
    GateRig(const GateRig&) = delete;
    GateRig& operator=(const GateRig&) = delete;

    bool Gating() const { return m_record->process == &gate::GateModule::ProcessGate; }
    void Process(std::int32_t offset, std::int32_t frames) {
        m_record->process(m_record->object, offset, frames);
    }
    const float* output() const { return m_output.data(); }

private:
    SampleBuffer m_input;
    SampleBuffer m_threshold;
    SampleBuffer m_output;
    gate::GateModule* m_module;
    se_sdk2::ModuleRecord* m_record;
};

void RunGate(benchmark::State& state, std::int32_t block, std::int32_t offset, bool inPlace) {
    GateRig rig(block, inPlace);
    if (!rig.Gating()) {
        state.SkipWithError("the gate's record does not hold ProcessGate");
        return;
    }
    for (auto _ : state) {
        rig.Process(offset, block);
        benchmark::ClobberMemory();
    }
    CountSamples(state, block);
}

const bool registered = [] {
    for (const std::int32_t block : {64, 1024}) {
        for (const std::int32_t offset : {0, 1, 3}) {
            Register(names::Gate(block, offset),
                     [=](benchmark::State& state) { RunGate(state, block, offset, false); });
        }
        Register(names::GateInPlace(block),
                 [=](benchmark::State& state) { RunGate(state, block, 0, true); });
        // ProcessGate with its SSE2 kernel forced; the cases above run the
        // kernel the library chose for this CPU (AVX2 where it has it).
        Register(names::GateSse2(block), [=](benchmark::State& state) {
            const gate::GateKernel chosen = gate::ActiveGateKernel();
            gate::UseGateKernel(gate::GateKernel::kSse2);
            RunGate(state, block, 0, false);
            gate::UseGateKernel(chosen);
        });
    }
    return true;
}();

}  // namespace
}  // namespace bench
