// Checks that a module processes whatever a host may hand it without harm:
// every block size at every sample rate, random blocks at random offsets,
// bursts of timed events, sleep and resume cycles, and hostile audio. Every
// process call is checked by the rig: nothing written outside the block, no
// input changed, the whole block written, host calls well-formed.
#include <algorithm>
#include <memory>
#include <sstream>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"

namespace validate {
namespace {

using RigPointer = std::unique_ptr<Rig>;

// Prefixes a failure with the rate as SampleText writes it, then " Hz: ".
std::string At(float rate, const std::string& failure) {
    std::ostringstream text;
    text << "at " << SampleText(rate) << " Hz: " << failure;
    return text.str();
}

// For every rate and block size, a fresh rig runs 1 + strictness calls. The buffer is the block
// plus 0 to 64 spare frames, and the offset is drawn from 0 to the spare count. Example: a block
// of 17 in a buffer of 57 starts at offset 0 to 40, so it always ends inside the buffer.
CheckResult CheckBlockSizes(CheckContext& context) {
    Random& random = context.random();
    const std::int32_t calls = 1 + context.strictness();
    std::string failure;
    for (const float rate : SampleRates()) {
        for (const std::int32_t size : BlockSizes()) {
            RigOptions options;
            options.sampleRate = rate;
            options.blockSize = size;
            options.bufferFrames = size + random.Below(65);
            RigPointer rig = Rig::Create(context, options);
            // The first rig that cannot be created or call that fails ends the whole check.
            if (rig == nullptr) return context.Fail("the module could not be created");
            rig->Start();
            StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
            for (std::int32_t call = 0; call < calls; ++call) {
                context.NextStep();
                // Events fall within the next `size` frames from the current clock.
                SendRandomEvents(random, {rig.get()}, rig->Clock(), size, EventOptions());
                const std::int32_t offset = random.Between(0, options.bufferFrames - size);
                if (!rig->Process(offset, size, &failure)) {
                    return context.Fail(At(rate, failure));
                }
            }
        }
    }
    return context.Pass();
}

CheckResult CheckRandomBlocks(CheckContext& context) {
    Random& random = context.random();
    std::string failure;
    // Scaled(20) scenarios. Each one draws a rate, a block size, a buffer of 2048 to 3071 frames
    // and a start clock below 2^30 (Next32 shifted right by 2), then makes 100 random process
    // calls.
    for (std::int32_t scenario = 0; scenario < context.Scaled(20); ++scenario) {
        RigOptions options;
        options.sampleRate = random.Pick(SampleRates());
        options.blockSize = random.Pick(BlockSizes());
        options.bufferFrames = 2048 + random.Below(1024);
        options.startClock = random.Next32() >> 2;
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        if (!ProcessRandomBlocks(context, {rig.get()}, 100, EventOptions(), &failure)) {
            return context.Fail(At(options.sampleRate, failure));
        }
    }
    return context.Pass();
}

CheckResult CheckEvents(CheckContext& context) {
    Random& random = context.random();
    // Only a generation-1 module is asked about its event queue.
    const bool first = context.generation() == host::Generation::One;
    std::string failure;
    for (std::int32_t scenario = 0; scenario < context.Scaled(20); ++scenario) {
        RigOptions options = RandomRigOptions(random, {16, 64, 256, 1024});
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        EventOptions events;
        events.most = 12;
        // An upper bound on the times of the events sent so far: each burst raises it to clock +
        // reach.
        std::uint32_t latest = rig->Clock();  // the latest time of an event sent
        bool any = false;
        for (std::int32_t call = 0; call < 50; ++call) {
            context.NextStep();
            const std::int32_t frames = RandomBlockSize(random, options.blockSize);
            const std::int32_t offset = random.Between(0, options.bufferFrames - frames);
            const std::uint32_t clock = rig->Clock();
            // Events may also wait several blocks ahead.
            const std::int32_t reach = random.OneIn(4) ? frames * 3 : frames;
            if (SendRandomEvents(random, {rig.get()}, clock, reach, events) > 0) {
                // Unsigned addition wraps modulo 2^32, like the rig's clock.
                latest = std::max<std::uint32_t>(latest, clock + static_cast<std::uint32_t>(reach));
                any = true;
            }
            if (!rig->Process(offset, frames, &failure)) {
                return context.Fail(At(options.sampleRate, failure));
            }
            // The frame carries every event out when it falls due, not before.
            if (first && any) {
                // The signed difference survives clock wraparound. Example: latest 5 just after
                // wrap and clock 0xFFFFFFF0 give 21, still pending. Once the clock passes latest,
                // the difference turns negative.
                const bool pending = static_cast<std::int32_t>(latest - rig->Clock()) >= 0;
                // Asked after every call once any event was sent. A 0 answer fails only when no
                // event can still be pending.
                const se_sdk::HostWord empty = rig->instance().Dispatch(se_sdk::SEMOD_QUEUE_EMPTY);
                if (!pending && empty != 1) {
                    return context.Fail(
                        "SEMOD_QUEUE_EMPTY answered 0 after every event had fallen due");
                }
            }
        }
    }
    return context.Pass();
}

CheckResult CheckSleepResume(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    // The sleep cycle needs a main input that can be made static.
    if (roles.mainInput() < 0) return context.Skip("the module has no audio input to stop");
    std::string failure;
    std::int32_t sleeps = 0;
    for (std::int32_t scenario = 0; scenario < context.Scaled(10); ++scenario) {
        // With honourSleep set, a block the module slept through shows as LastCalled() false.
        RigOptions options = RandomRigOptions(random, {1, 17, 64, 256, 1024});
        options.honourSleep = true;
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        for (std::int32_t cycle = 0; cycle < 4; ++cycle) {
            StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
            // Some blocks streaming, then every input static until the module
            // sleeps and a few blocks after, then an event wakes it.
            const std::int32_t streaming = random.Between(1, 4);
            const std::int32_t quiet = 12;
            for (std::int32_t call = 0; call < streaming + quiet; ++call) {
                context.NextStep();
                // At the first quiet call, the main input gets status 0 or 1 and a constant value,
                // both from a time inside the coming block. The next cycle's StreamMainInput wakes
                // the module.
                if (call == streaming) {
                    const std::uint32_t at =
                        rig->Clock() + static_cast<std::uint32_t>(random.Below(options.blockSize));
                    rig->SendPinChange(roles.mainInput(), random.Below(2), 0, at);
                    rig->SetSignal(roles.mainInput(), Signal::Constant(random.Uniform(-1.0f, 1.0f)),
                                   at);
                }
                const std::int32_t frames = RandomBlockSize(random, options.blockSize);
                if (!rig->Process(0, frames, &failure)) {
                    return context.Fail(At(options.sampleRate, failure));
                }
                if (!rig->LastCalled()) ++sleeps;
            }
        }
    }
    // Sleeping is optional, so both outcomes pass.
    if (sleeps == 0) return context.Pass("the module never asked to sleep");
    return context.Pass(std::to_string(sleeps) + " blocks slept through");
}

CheckResult CheckHostileAudio(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.audioInputs().empty()) return context.Skip("the module has no audio input");
    std::string failure;
    // Each audio input alone, then all of them at once (-1).
    std::vector<std::int32_t> targets = roles.audioInputs();
    targets.push_back(-1);
    const std::int32_t rounds = 1 + context.strictness();
    for (std::int32_t round = 0; round < rounds; ++round) {
        // A fresh seed each round, so later rounds get different noise within the hostile signals.
        for (const NamedSignal& hostile : HostileSignals(random.Next64())) {
            for (const std::int32_t target : targets) {
                RigOptions options;
                options.sampleRate = random.Pick(SampleRates());
                options.blockSize = RandomBlockSize(random, 1024);
                // A buffer of the block plus 0 to 32 frames; process offsets are left to
                // ProcessRandomBlocks.
                options.bufferFrames = options.blockSize + random.Below(33);
                RigPointer rig = Rig::Create(context, options);
                if (rig == nullptr) return context.Fail("the module could not be created");
                rig->Start();
                StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
                for (const std::int32_t pin : roles.audioInputs()) {
                    // Target -1 matches every input; otherwise only the target pin gets the
                    // hostile signal.
                    if (target >= 0 && pin != target) continue;
                    rig->SendPinChange(pin, se_sdk::PIN_STATUS_STREAMING, 0, rig->Clock());
                    rig->SetSignal(pin, hostile.signal);
                }
                EventOptions events;
                // At most two in-range events per send, so the audio is what mostly varies.
                events.inRangeOnly = true;
                events.most = 2;
                if (!ProcessRandomBlocks(context, {rig.get()}, 3, events, &failure)) {
                    // The message names the signal, then the pin number and name, or "every audio
                    // input", then the rate and the failure.
                    std::ostringstream text;
                    text << hostile.name << " on "
                         << (target < 0 ? std::string("every audio input")
                                        : "pin " + std::to_string(target) + " \"" +
                                              roles[target].name + "\"")
                         << ", " << At(options.sampleRate, failure);
                    return context.Fail(text.str());
                }
            }
        }
    }
    return context.Pass();
}

}  // namespace

// Registers the five checks in this order, each with its name, description and function.
void AddProcessingChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"processing-block-sizes",
         "At every sample rate from 8 kHz to 768 kHz and the odd rates 1234.5678, 12345.678, "
         "45678.901 and 123456.78 Hz, blocks of 1, 10, 17, 256, 1024, 1536, 2027, 4096 and 16384 "
         "samples (the block size the host set) at random offsets inside larger buffers, with "
         "random events. Every call writes its whole block and nothing outside it, changes no "
         "input and calls the host correctly.",
         &CheckBlockSizes});
    checks.push_back(
        {"processing-random-blocks",
         "Long runs of process calls of random sizes up to 2048 samples, one in five of them a "
         "single sample, at random offsets inside larger buffers, at random rates and with the "
         "clock starting anywhere, with random events; every call checked as above.",
         &CheckRandomBlocks});
    checks.push_back(
        {"processing-events",
         "Bursts of timed events on short blocks: pin changes with statuses 0, 1 and 2, list "
         "values in and out of range, pins that do not exist, messages, several on one sample, "
         "some at the very end of a block and some blocks ahead. Every call is checked as above, "
         "and a generation-1 module's queue is empty once every event has fallen due.",
         &CheckEvents});
    checks.push_back(
        {"processing-sleep-resume",
         "Cycles of streaming, every input static until the module asks to sleep, blocks the "
         "host skips while it sleeps, and an event that wakes it; at block sizes from 1 to 1024. "
         "Every call made is checked as above.",
         &CheckSleepResume});
    checks.push_back(
        {"processing-hostile-audio",
         "Each audio input in turn, and all of them at once, streams silence, DC, full-scale "
         "noise, subnormals, NaN, infinities, 1e30 and the largest float, alone or sprinkled "
         "into noise. Whatever the output, the module processes within its buffers and keeps "
         "its calls to the host well-formed.",
         &CheckHostileAudio});
}

}  // namespace validate
