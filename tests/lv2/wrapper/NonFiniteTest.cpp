// Runs that meet a NaN or an infinity, in an input or in the module's state:
// nothing non-finite leaves the run, and the next one plays as a fresh
// instance would,
// whether the host offers a worker or not, however often it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/lv2/wrapper/Lv2Host.h"

namespace lv2_test {
namespace {

using lv2::Form;
using lv2::PortKind;

constexpr double kRate = 44100.0;
constexpr std::uint32_t kRun = 256;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Worker kWorkers[] = {Worker::None, Worker::Immediate, Worker::Deferred};

std::string WorkerName(Worker worker) {
    switch (worker) {
        case Worker::None:
            return "no worker";
        case Worker::Immediate:
            return "immediate worker";
        case Worker::Deferred:
            return "deferred worker";
        case Worker::Stalled:
            return "stalled worker";
        case Worker::Threaded:
            return "worker thread";
        case Worker::Full:
            return "worker that cannot answer";
    }
    return "?";
}

// By name: each file may hold its own copy of the name's text.
bool IsTavrel(const Module& module) { return std::string(module.name) == kTavrel.name; }

bool IsStream(PortKind kind) { return kind == PortKind::AudioIn || kind == PortKind::Cv; }

// A random feed of `runs` runs of kRun samples whose controls stay at the
// first run's values; Tavrel a low-pass at 1 kHz, 3 octaves, in Hz/Octave,
// so that only what a test puts in is non-finite and the output is heard.
Feed StillFeed(const Module& module, Form form, std::int32_t runs, std::uint32_t seed) {
    const std::vector<lv2::Port> ports = Ports(module, form);
    Feed feed = RandomFeed(ports, std::vector<std::uint32_t>(runs, kRun), seed);
    if (IsTavrel(module)) {
        constexpr std::size_t kCentre = 1, kBandwidth = 2, kType = 3, kMode = 10;
        for (const auto& [k, value] : {std::pair{kCentre, 1000.0f}, std::pair{kBandwidth, 3.0f}}) {
            feed.runs[0].values[k] = value;
            std::fill(feed.streams[k].begin(), feed.streams[k].end(), value);
        }
        for (const std::size_t k : {kType, kMode}) {
            feed.runs[0].values[k] = 0.0f;
            feed.runs[0].choices[k] = 0;
        }
    }
    for (RunFeed& run : feed.runs) run = {kRun, feed.runs[0].values, feed.runs[0].choices};
    return feed;
}

// Runs `first` to the end of `feed`, as a feed of their own.
Feed Tail(const Feed& feed, std::size_t first) {
    Feed tail;
    tail.runs.assign(feed.runs.begin() + static_cast<std::ptrdiff_t>(first), feed.runs.end());
    std::uint32_t start = 0;
    for (std::size_t r = 0; r < first; ++r) start += feed.runs[r].frames;
    for (const std::vector<float>& stream : feed.streams) {
        tail.streams.emplace_back(stream.empty() ? stream.begin() : stream.begin() + start,
                                  stream.end());
    }
    return tail;
}

// Samples [from, to) of every output.
Outputs Slice(const Outputs& outputs, std::size_t from, std::size_t to) {
    Outputs slice;
    for (const std::vector<float>& samples : outputs) {
        slice.emplace_back(samples.empty() ? samples.end() : samples.begin() + from,
                           samples.empty() ? samples.end() : samples.begin() + to);
    }
    return slice;
}

bool Silent(const Outputs& outputs) {
    for (const std::vector<float>& samples : outputs) {
        for (float sample : samples) {
            if (sample != 0.0f || std::signbit(sample)) return false;
        }
    }
    return true;
}

bool AllFinite(const Outputs& outputs) {
    for (const std::vector<float>& samples : outputs) {
        for (float sample : samples) {
            if (!std::isfinite(sample)) return false;
        }
    }
    return true;
}

Outputs Play(const Module& module, Form form, Worker worker, const Feed& feed) {
    Lv2Instance instance(module, form, kRate, worker);
    if (!instance.made()) {
        ADD_FAILURE() << "no instance";
        return {};
    }
    instance.Activate();
    return RunPlugin(instance, feed);
}

class NonFiniteTest : public testing::TestWithParam<std::tuple<Module, Form>> {
protected:
    const Module& module() const { return std::get<0>(GetParam()); }
    Form form() const { return std::get<1>(GetParam()); }
};

// NaN and both infinities at the first, a middle and the last sample of the
// second of three runs, in each audio and CV input: that run holds nothing
// non-finite (silence where the value reached an output or a CV input), the
// third equals a fresh instance's first given the same controls and input.
TEST_P(NonFiniteTest, ARunThatMeetsOneLeavesNothingNonFiniteAndTheNextPlaysAsAFreshInstance) {
    const std::vector<lv2::Port> ports = Ports(module(), form());
    std::uint32_t seed = 100;
    for (const lv2::Port& port : ports) {
        if (!IsStream(port.kind)) continue;
        for (const float value : {kNaN, kInf, -kInf}) {
            for (const std::uint32_t at : {0u, kRun / 2 - 3, kRun - 1}) {
                for (const Worker worker : kWorkers) {
                    SCOPED_TRACE(port.symbol + " " + std::to_string(value) + " at " +
                                 std::to_string(at) + ", " + WorkerName(worker));
                    Feed feed = StillFeed(module(), form(), 3, ++seed);
                    feed.streams[static_cast<std::size_t>(port.pin)][kRun + at] = value;
                    const Outputs outputs = Play(module(), form(), worker, feed);
                    EXPECT_TRUE(AllFinite(Slice(outputs, 0, kRun)));
                    // Silence where the value reached an output or a CV input; a
                    // value a module passed over (a gate outputs 0 for a NaN)
                    // leaves the run as the module played it.
                    EXPECT_TRUE(AllFinite(Slice(outputs, kRun, 2 * kRun)));
                    EXPECT_TRUE(SameOutputs(Slice(outputs, kRun, 2 * kRun),
                                            Slice(Emulate(module(), form(), kRate, feed), kRun,
                                                  2 * kRun)));
                    const Outputs fresh = Play(module(), form(), Worker::None, Tail(feed, 2));
                    EXPECT_TRUE(SameOutputs(Slice(outputs, 2 * kRun, 3 * kRun), fresh));
                    EXPECT_TRUE(CarriesSignal(fresh))
                        << "stages " << feed.runs[0].values[11] << " type "
                        << feed.runs[0].values[3] << " emulated "
                        << CarriesSignal(Emulate(module(), form(), kRate, Tail(feed, 2)));
                }
            }
        }
    }
}

// Non-finite runs in a row and spread out, in runs of every length: each is
// silence and each run after one plays a fresh module, also once the spare
// made at instantiation is used up (the emulator reference does the same).
TEST_P(NonFiniteTest, RecoversEachTimeItHappens) {
    const std::vector<lv2::Port> ports = Ports(module(), form());
    const std::vector<std::uint32_t> sizes = {64, 1024, 7, 3000, 64, 1, 256, 1025, 64, 512, 64};
    for (const Worker worker : kWorkers) {
        SCOPED_TRACE(WorkerName(worker));
        Feed feed = RandomFeed(ports, sizes, 8);
        for (RunFeed& run : feed.runs) {
            // Controls move (glides under way); Tavrel stays a designed filter.
            if (!IsTavrel(module())) continue;
            run.values[3] = 0.0f;
            run.choices[3] = 0;
        }
        // Runs 2, 3 and 4 in a row, then 6 and 9: each at a different input.
        std::size_t stream = 0;
        std::uint32_t start = 0;
        for (std::size_t r = 0; r < sizes.size(); ++r) {
            if (r == 2 || r == 3 || r == 4 || r == 6 || r == 9) {
                while (!IsStream(ports[stream % ports.size()].kind)) ++stream;
                const auto k = static_cast<std::size_t>(ports[stream % ports.size()].pin);
                feed.streams[k][start + sizes[r] / 2] = r % 2 == 0 ? kNaN : -kInf;
                ++stream;
            }
            start += sizes[r];
        }
        const Outputs outputs = Play(module(), form(), worker, feed);
        EXPECT_TRUE(SameOutputs(outputs, Emulate(module(), form(), kRate, feed)));
        EXPECT_TRUE(AllFinite(outputs));
        EXPECT_TRUE(CarriesSignal(outputs));
    }
}

// A worker that never gets round to its errands: the spare made at
// instantiation serves the first time; after that no non-finite sample
// leaves the plug-in either.
TEST_P(NonFiniteTest, AWorkerThatFallsBehindLeavesNothingNonFinite) {
    Feed feed = StillFeed(module(), form(), 8, 9);
    // +infinity: every module here passes it to its output.
    for (const std::size_t r : {1, 4, 5}) feed.streams[0][r * kRun + 10] = kInf;
    const Outputs outputs = Play(module(), form(), Worker::Stalled, feed);
    EXPECT_TRUE(AllFinite(outputs));
    EXPECT_TRUE(Silent(Slice(outputs, kRun, 2 * kRun)));
    const Outputs fresh = Play(module(), form(), Worker::None, Tail(feed, 2));
    EXPECT_TRUE(SameOutputs(Slice(outputs, 2 * kRun, 4 * kRun), Slice(fresh, 0, 2 * kRun)));
}

// A worker on a thread of its own, as real-time hosts run it, making spares
// while the runs go on: nothing non-finite ever leaves, and once it has
// caught up the plug-in plays again.
TEST_P(NonFiniteTest, AWorkerThreadMakesSparesBesideTheRuns) {
    Lv2Instance instance(module(), form(), kRate, Worker::Threaded);
    ASSERT_TRUE(instance.made());
    instance.Activate();
    Feed feed = StillFeed(module(), form(), 1, 10);
    const std::vector<float> noise = feed.streams[0];
    Outputs outputs(feed.streams.size());
    auto play = [&](bool poisoned) {
        for (std::size_t k = 0; k < feed.streams.size(); ++k) {
            if (feed.streams[k].empty()) continue;
            std::copy(feed.streams[k].begin(), feed.streams[k].end(),
                      instance.Buffer(static_cast<std::uint32_t>(k)));
        }
        if (poisoned) instance.Buffer(0)[kRun / 2] = kInf;  // reaches every module's output
        for (std::size_t k = 0; k < feed.runs[0].values.size(); ++k) {
            const lv2::PortKind kind = instance.ports()[k].kind;
            if (kind == PortKind::Volts || kind == PortKind::Choice) {
                *instance.Buffer(static_cast<std::uint32_t>(k)) = feed.runs[0].values[k];
            }
        }
        instance.Run(kRun);
        Outputs run(feed.streams.size());
        for (const lv2::Port& port : instance.ports()) {
            if (port.kind != PortKind::AudioOut) continue;
            const float* out = instance.Buffer(static_cast<std::uint32_t>(port.pin));
            run[static_cast<std::size_t>(port.pin)].assign(out, out + kRun);
        }
        return run;
    };
    // Clean runs until the output is heard again (the worker needs no more
    // than a moment; the bound only keeps a broken worker from hanging the
    // test).
    auto recover = [&] {
        for (std::int32_t r = 0; r < 100000; ++r) {
            const Outputs run = play(false);
            if (!AllFinite(run)) return false;
            if (CarriesSignal(run)) return true;
            std::this_thread::yield();
        }
        return false;
    };
    // A burst the worker cannot keep up with, then single ones it can.
    for (std::int32_t cycle = 0; cycle < 6; ++cycle) {
        for (std::int32_t r = 0; r < (cycle == 0 ? 40 : 1); ++r) {
            const bool poisoned = r % 2 == 0;
            const Outputs run = play(poisoned);
            ASSERT_TRUE(AllFinite(run)) << "cycle " << cycle << " run " << r;
            if (poisoned) {
                EXPECT_TRUE(Silent(run)) << "cycle " << cycle << " run " << r;
            }
        }
        ASSERT_TRUE(recover()) << "cycle " << cycle;
    }
    // The spare asked for after the first replacement has come and replaced
    // a module that met a NaN since (a module whose output stays finite, as
    // Sarnic's, plays on until it comes).
    for (std::int32_t r = 0; r < 100000 && instance.errands() < 2; ++r) {
        ASSERT_TRUE(AllFinite(play(false)));
        std::this_thread::yield();
    }
    EXPECT_GE(instance.errands(), 2);
}

// A worker whose answer the host cannot queue: the spare it made is freed
// and no other comes while the instance runs, so a later non-finite run
// leaves it silent (Tavrel's histories stay NaN); activated again, it plays
// and recovers once more.
TEST(NonFiniteAnswers, ALostAnswerIsMadeGoodAtTheNextActivate) {
    Feed feed = StillFeed(kTavrel, Form::Control, 6, 11);
    for (const std::size_t r : {1, 3}) feed.streams[0][r * kRun + 5] = kNaN;
    const Outputs emulated = Emulate(kTavrel, Form::Control, kRate, feed);
    Lv2Instance instance(kTavrel, Form::Control, kRate, Worker::Full);
    ASSERT_TRUE(instance.made());
    for (std::int32_t activation = 1; activation <= 2; ++activation) {
        SCOPED_TRACE("activation " + std::to_string(activation));
        instance.Activate();
        const Outputs outputs = RunPlugin(instance, feed);
        // The spare made at activation serves the first NaN; the second finds none.
        EXPECT_TRUE(SameOutputs(Slice(outputs, 0, 3 * kRun), Slice(emulated, 0, 3 * kRun)));
        EXPECT_TRUE(Silent(Slice(outputs, 3 * kRun, 6 * kRun)));
        EXPECT_EQ(instance.errands(), activation);
        instance.Deactivate();
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, NonFiniteTest,
                         testing::Combine(testing::ValuesIn(kModules), testing::ValuesIn(kForms)),
                         [](const testing::TestParamInfo<NonFiniteTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    FormName(std::get<1>(info.param));
                         });

// Tavrel's Custom type with an unstable section (b2 = -1.5) in the control
// form: the state grows to infinity again and again without a non-finite
// input, and no non-finite sample ever leaves; once the section is stable
// the plug-in plays again.
TEST(NonFiniteState, AnUnstableSectionNeverSoundsAndItRecoversOnceStable) {
    constexpr std::uint32_t kInput = 0, kType = 3, kA0 = 4, kB2 = 8, kOutput = 9;
    for (const Worker worker : kWorkers) {
        SCOPED_TRACE(WorkerName(worker));
        Lv2Instance instance(kTavrel, Form::Control, kRate, worker);
        ASSERT_TRUE(instance.made());
        instance.Activate();
        *instance.Buffer(kType) = 4.0f;
        *instance.Buffer(kA0) = 0.5f;
        *instance.Buffer(kB2) = -1.5f;
        std::uint32_t noise = 1;
        std::vector<float> out;
        auto play = [&](std::int32_t runs) {
            for (std::int32_t r = 0; r < runs; ++r) {
                for (std::uint32_t n = 0; n < kRun; ++n) {
                    noise = noise * 1664525u + 1013904223u;
                    instance.Buffer(kInput)[n] =
                        static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
                }
                instance.Run(kRun);
                out.insert(out.end(), instance.Buffer(kOutput), instance.Buffer(kOutput) + kRun);
            }
        };
        play(40);
        ASSERT_TRUE(AllFinite({out}));
        std::int32_t silent = 0;
        for (std::size_t r = 0; r < 40; ++r) {
            silent += Silent(Slice({out}, r * kRun, (r + 1) * kRun)) ? 1 : 0;
        }
        // Blown up and recovered time and again.
        EXPECT_GE(silent, 5);
        EXPECT_LT(silent, 40);
        *instance.Buffer(kB2) = 0.25f;
        play(40);
        ASSERT_TRUE(AllFinite({out}));
        // Stable again: the last second is heard, at the section's own level.
        const Outputs last = Slice({out}, out.size() - 20 * kRun, out.size());
        EXPECT_TRUE(CarriesSignal(last));
        float peak = 0.0f;
        for (float sample : last[0]) peak = std::max(peak, std::fabs(sample));
        EXPECT_LT(peak, 2.0f);
    }
}

}  // namespace
}  // namespace lv2_test
