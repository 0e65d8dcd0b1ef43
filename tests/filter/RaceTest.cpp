// The shared tables and control words under concurrency: instances process
// on one thread while other instances are opened, at other sample rates, on
// another. Run under ThreadSanitizer (the native-tsan preset) it proves the
// reads race-free; elsewhere it checks the output stays sound. Its own
// program, so the tables are first built while both threads run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "filter/Module.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SeEvent.h"

namespace filter_test {
namespace {

constexpr std::int32_t kFrames = 256;
constexpr std::int32_t kPins = 12;

// Answers what open asks; keeps no state, so the host side cannot race.
se_sdk::HostWord SE_CDECL StatelessHost(void*, std::int32_t opcode, std::int32_t, se_sdk::HostWord,
                                        void*, float) {
    return opcode == se_sdk::SEHOST_PIN_COUNT ? kPins : 0;
}

// One instance driven through its record, with its own buffers.
class Rig {
public:
    Rig(float sampleRate, std::int32_t mode) {
        m_module.reset(se_sdk::CreateModule(&StatelessHost));
        m_record = m_module->getRecord();
        for (std::int32_t p = 0; p < kPins; ++p) {
            se_sdk::PinInfo info;
            std::memset(&info, 0, sizeof info);
            Dispatch(se_sdk::SEMOD_GET_PIN_INFO, p, 0, &info);
            if (info.datatype == se_sdk::DATATYPE_AUDIO) {
                float* buffer = m_buffers[p].data();
                std::memcpy(info.variable, &buffer, sizeof buffer);
            }
        }
        Dispatch(se_sdk::SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, sampleRate);
        Dispatch(se_sdk::SEMOD_OPEN);
        Event(0, se_sdk::PIN_STATUS_STREAMING, 0);
        Event(10, se_sdk::PIN_STATUS_ONE_CHANGE, mode);
        Event(3, se_sdk::PIN_STATUS_ONE_CHANGE, 2);
    }
    ~Rig() { m_record->dispatcher(m_record, se_sdk::SEMOD_CLOSE, 0, 0, nullptr, 0.0f); }

    // Center Freq moves every piece, so every piece redesigns and reads the tables.
    void Process(std::int32_t pieces, std::uint32_t seed) {
        for (std::int32_t k = 0; k < pieces; ++k) {
            const float center = 0.1f * static_cast<float>((seed + k) % 17) - 0.4f;
            for (std::int32_t n = 0; n < 16; ++n) {
                m_buffers[0][n] = std::sin(0.1f * static_cast<float>(m_clock + n));
                m_buffers[1][n] = center;
                m_buffers[2][n] = 0.05f;
            }
            m_record->process(m_record, 0, 16);
            m_clock += 16;
            for (std::int32_t n = 0; n < 16; ++n) {
                ASSERT_TRUE(std::isfinite(m_buffers[9][n]));
            }
        }
    }

private:
    se_sdk::HostWord Dispatch(std::int32_t opcode, std::int32_t index = 0, se_sdk::HostWord value = 0,
                              void* ptr = nullptr, float opt = 0.0f) {
        return m_record->dispatcher(m_record, opcode, index, value, ptr, opt);
    }
    void Event(std::int32_t pin, std::int32_t status, std::int32_t value) {
        se_sdk::HostEvent e{m_clock, se_sdk::EVENT_PIN_CHANGE, status, value, pin};
        Dispatch(se_sdk::SEMOD_ADD_EVENT, 0, 0, &e);
    }

    struct Release {
        void operator()(se_sdk::SEModule_base*) const {}  // SEMOD_CLOSE destroys it
    };
    std::unique_ptr<se_sdk::SEModule_base, Release> m_module;
    se_sdk::ModuleRecord* m_record = nullptr;
    std::vector<float> m_buffers[kPins] = {
        std::vector<float>(kFrames), std::vector<float>(kFrames), std::vector<float>(kFrames),
        std::vector<float>(kFrames), std::vector<float>(kFrames), std::vector<float>(kFrames),
        std::vector<float>(kFrames), std::vector<float>(kFrames), std::vector<float>(kFrames),
        std::vector<float>(kFrames), std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::uint32_t m_clock = 0;
};

TEST(SharedTables, ProcessingWhileOthersOpenAtOtherRates) {
    std::atomic<int> ready{0};
    std::atomic<bool> opening{true};
    auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
    };

    std::thread audio([&] {
        startTogether();
        Rig volts(44100.0f, 1);
        Rig hz(48000.0f, 0);
        for (std::uint32_t round = 0; opening.load() || round < 400; ++round) {
            volts.Process(8, round);
            hz.Process(8, round);
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
    std::thread host([&] {
        startTogether();
        const float rates[] = {22050.0f, 96000.0f, 8000.0f, 192000.0f, 44100.0f};
        for (int i = 0; i < 400; ++i) {
            Rig other(rates[i % 5], i % 2);
            other.Process(2, static_cast<std::uint32_t>(i));
        }
        opening.store(false);
    });
    audio.join();
    host.join();
}

}  // namespace
}  // namespace filter_test
