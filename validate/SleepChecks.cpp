// Checks of the sleep contract: once a module has asked to sleep, and its
// outputs have reported their last change, its output stays constant until
// an event wakes it, so a host may stop calling it (also while an input it
// reads still streams: then it must not ask); and one that is not called
// while it sleeps gives the same output after waking as one that was.
#include <memory>
#include <sstream>
#include <vector>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"

namespace validate {
namespace {

using RigPointer = std::unique_ptr<Rig>;

// `bufferFrames` is tied to `blockSize`, so one buffer holds the largest block the scenario may
// ask for.
RigOptions SleepOptions(Random& random) {
    RigOptions options;
    options.sampleRate = random.Pick(SampleRates());
    options.blockSize = random.Pick(std::vector<std::int32_t>{1, 16, 64, 256, 1024, 4096});
    options.bufferFrames = options.blockSize;
    return options;
}

// Input `pin` static from a time inside the next block on, holding a
// constant; the others keep their values.
void Quieten(Random& random, const std::vector<Rig*>& rigs, std::int32_t pin) {
    // All rigs get the same change time, taken from the first rig's clock plus a random offset
    // smaller than the block size, so the rigs passed in must be at the same clock.
    const std::uint32_t at =
        rigs.front()->Clock() +
        static_cast<std::uint32_t>(random.Below(rigs.front()->options().blockSize));
    const std::int32_t status = random.Below(2);
    // One time in three the held value is exactly zero; otherwise it is drawn from -1 to 1.
    const Signal still = Signal::Constant(random.OneIn(3) ? 0.0f : random.Uniform(-1.0f, 1.0f));
    for (Rig* rig : rigs) {
        // The status event and the new constant share the clock `at`, so the sample change and its
        // announcement coincide.
        rig->SendPinChange(pin, status, 0, at);
        rig->SetSignal(pin, still, at);
    }
}

// A signal within the range an input states, else within -1 to 1.
Signal InRangeNoise(Random& random, const host::Pin& role) {
    // Amplitude is half the span and offset is the midpoint, so the noise covers [low, high). For
    // example, low -0.2 and high 1.0 give amplitude 0.6 around 0.4.
    const float low = role.range ? host::VoltsToSample(role.range->low) : -1.0f;
    const float high = role.range ? host::VoltsToSample(role.range->high) : 1.0f;
    Signal signal = Signal::Noise(0.5f * (high - low), random.Next64());
    signal.offset = 0.5f * (high + low);
    return signal;
}

// Checks that after a sleep request every audio output holds its last sample bit for bit over four
// more calls with no event. Each scenario makes a fresh rig and runs three cycles, each ending in
// a sleep attempt.
CheckResult CheckConstant(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    const std::vector<std::int32_t> streamed = context.StreamedInputs();
    // With nothing to stop, the module is never given a reason to sleep, so the check is skipped
    // rather than failed.
    if (streamed.empty()) return context.Skip("the module has no audio input to stop");
    std::string failure;
    std::int32_t slept = 0;
    // The number of scenarios scales with strictness, and the streamed inputs take turns as `main`
    // in round robin.
    for (std::int32_t scenario = 0; scenario < context.Scaled(10); ++scenario) {
        // Each streamed input in turn stops; in the cycles another keeps
        // streaming: the next streamed input, a control, or none.
        const std::size_t turn = static_cast<std::size_t>(scenario) % streamed.size();
        const std::int32_t main = streamed[turn];
        std::vector<std::int32_t> others;
        // With streamed inputs {2, 5, 7}, scenario 2 gives `main` 7 and its partner 2. A lone
        // streamed input has no partner, and only controls remain.
        if (streamed.size() > 1) others.push_back(streamed[(turn + 1) % streamed.size()]);
        for (const std::int32_t pin : roles.controls()) {
            if (pin != main) others.push_back(pin);
        }
        const RigOptions options = SleepOptions(random);
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        host::Instance& instance = rig->instance();
        // Kept across cycles so the next cycle can make it static before choosing again.
        std::int32_t moving = -1;  // a setting input left streaming, if any
        for (std::int32_t cycle = 0; cycle < 3; ++cycle) {
            if (moving >= 0) {
                // The input left streaming by the previous cycle goes static at its default, so
                // each cycle starts with only what it streams itself.
                rig->SendPinChange(moving, se_sdk::PIN_STATUS_STATIC, 0, rig->Clock());
                rig->SetSignal(moving, Signal::Constant(roles[moving].DefaultSample()));
                moving = -1;
            }
            // The third cycle streams nothing but `main`, so the plain case of every other input
            // still is tested too.
            if (!others.empty() && cycle < 2) {
                // The next streamed input first: a module that counts only
                // its first input must not sleep while another streams.
                moving = cycle == 0 || others.size() == 1
                             ? others.front()
                             : others[1 + static_cast<std::size_t>(random.Below(
                                              static_cast<std::int32_t>(others.size()) - 1))];
                StreamInput({rig.get()}, moving, InRangeNoise(random, roles[moving]));
            }
            // Streaming `main` again wakes the module before each cycle's sleep attempt.
            StreamInput({rig.get()}, main, RandomOrdinarySignal(random));
            for (std::int32_t call = random.Between(1, 3); call > 0; --call) {
                context.NextStep();
                if (!rig->Process(0, RandomBlockSize(random, options.blockSize), &failure)) {
                    return context.Fail(failure);
                }
            }
            // `main` goes static inside the next block, while `moving`, if any, keeps streaming.
            Quieten(random, {rig.get()}, main);
            // Until the module asks to sleep: a few blocks at most.
            const std::int32_t before = instance.SleepRequests();
            // Eight blocks plus 4096 samples, so block size 256 allows 6144 frames before giving
            // up.
            std::int64_t budget = 8 * static_cast<std::int64_t>(options.blockSize) + 4096;
            while (instance.SleepRequests() == before && budget > 0) {
                context.NextStep();
                const std::int32_t frames = RandomBlockSize(random, options.blockSize);
                if (!rig->Process(0, frames, &failure)) return context.Fail(failure);
                budget -= frames;
            }
            // A module that never asks here is not faulted; this check only judges what happens
            // after a request.
            if (instance.SleepRequests() == before) continue;  // it never sleeps: nothing to hold
            ++slept;
            // An output last reported as streaming would tell a host its samples still change,
            // which contradicts the request.
            for (const std::int32_t pin : roles.audioOutputs()) {
                if (instance.ReportedStatus(pin) == se_sdk::PIN_STATUS_STREAMING) {
                    return context.Fail("the module asked to sleep while output pin " +
                                        std::to_string(pin) +
                                        "'s last reported status was streaming");
                }
            }
            // `held` is indexed like `audioOutputs()`, one final sample per output from the block
            // in which the request arrived.
            std::vector<float> held;
            for (const std::int32_t pin : roles.audioOutputs()) {
                // This reads the last frame of the previous call, so that call must have had at
                // least one frame.
                held.push_back(rig->Output(pin)[rig->LastFrames() - 1]);
            }
            // No pin change is sent during these calls, so any sample that differs from `held` is
            // a failure, even while `moving` streams.
            for (std::int32_t call = 0; call < 4; ++call) {
                context.NextStep();
                // The clock is taken before the call so that `clock + n` names the exact sample in
                // the message.
                const std::uint32_t clock = rig->Clock();
                if (!rig->Process(0, RandomBlockSize(random, options.blockSize), &failure)) {
                    return context.Fail(failure);
                }
                for (std::size_t i = 0; i < roles.audioOutputs().size(); ++i) {
                    const std::int32_t pin = roles.audioOutputs()[i];
                    for (std::int32_t n = 0; n < rig->LastFrames(); ++n) {
                        const float sample = rig->Output(pin)[n];
                        // `SameBits` lets a held NaN match itself and counts a flip between +0 and
                        // -0 as a change.
                        if (SameBits(sample, held[i])) continue;
                        std::ostringstream text;
                        text << "after asking to sleep, with no event since";
                        if (moving >= 0) {
                            text << " and input pin " << moving << " \"" << roles[moving].name
                                 << "\" streaming";
                        }
                        text << ", output pin " << pin << " changed from " << SampleText(held[i])
                             << " to " << SampleText(sample) << " at clock "
                             << clock + static_cast<std::uint32_t>(n) << " (block size "
                             << options.blockSize
                             << "): a host that lets it sleep freezes an output that moves";
                        return context.Fail(text.str());
                    }
                }
            }
        }
    }
    // Passing without any sleep keeps modules that never sleep from failing here; `sleep-asked`
    // warns about them instead.
    if (slept == 0) return context.Pass("the module never asked to sleep");
    return context.Pass(std::to_string(slept) + " sleeps");
}

// Drives two rigs identically. The sleeper's host skips calls while it sleeps, and every call it
// does get must match the rig that is always called.
CheckResult CheckHonoured(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    const std::vector<std::int32_t> streamed = context.StreamedInputs();
    if (streamed.empty()) return context.Skip("the module has no audio input to stop");
    std::string failure;
    std::int32_t skipped = 0;
    for (std::int32_t scenario = 0; scenario < context.Scaled(10); ++scenario) {
        const std::int32_t main = streamed[static_cast<std::size_t>(scenario) % streamed.size()];
        // The options are copied into both rigs, and `honourSleep` is set only after `called`
        // exists, so the two rigs differ in that field alone.
        RigOptions options = SleepOptions(random);
        RigPointer called = Rig::Create(context, options);
        options.honourSleep = true;
        RigPointer sleeper = Rig::Create(context, options);
        if (called == nullptr || sleeper == nullptr) {
            return context.Fail("the module could not be created");
        }
        called->Start();
        sleeper->Start();
        // Every stream, quieten and process call below goes to both rigs with the same frame
        // counts, so any difference comes from skipped calls.
        const std::vector<Rig*> both = {called.get(), sleeper.get()};
        for (std::int32_t cycle = 0; cycle < 3; ++cycle) {
            StreamInput(both, main, RandomOrdinarySignal(random));
            const std::int32_t streaming = random.Between(1, 3);
            // Twelve quiet calls after one to three streaming ones leave room to ask for sleep, be
            // skipped, and stay asleep.
            const std::int32_t quiet = 12;
            for (std::int32_t call = 0; call < streaming + quiet; ++call) {
                context.NextStep();
                // `main` is quietened in the first quiet call, at one shared time for both rigs.
                if (call == streaming) Quieten(random, both, main);
                const std::int32_t frames = RandomBlockSize(random, options.blockSize);
                // The clock of the rig that is always called labels the failing sample.
                const std::uint32_t clock = called->Clock();
                // Both calls write into the same `failure` string. If `called` fails, `sleeper` is
                // not processed and the check ends.
                if (!called->Process(0, frames, &failure) ||
                    !sleeper->Process(0, frames, &failure)) {
                    return context.Fail(failure);
                }
                // A call the host skipped has no output to compare, so it is only counted.
                if (!sleeper->LastCalled()) {
                    ++skipped;
                    continue;
                }
                // Whenever the sleeper is called, it gives what the module
                // that was never skipped gives.
                for (const std::int32_t pin : roles.audioOutputs()) {
                    for (std::int32_t n = 0; n < frames; ++n) {
                        const float a = called->Output(pin)[n];
                        const float b = sleeper->Output(pin)[n];
                        if (SameBits(a, b)) continue;
                        std::ostringstream text;
                        text << "output pin " << pin << " gave " << SampleText(b) << " at clock "
                             << clock + static_cast<std::uint32_t>(n)
                             << " after the host let the module sleep, but " << SampleText(a)
                             << " when it was called all along";
                        return context.Fail(text.str());
                    }
                }
            }
        }
    }
    // `skipped` counts calls that were skipped, not sleeps, across all scenarios.
    if (skipped == 0) return context.Pass("the module never asked to sleep");
    return context.Pass(std::to_string(skipped) + " process calls skipped while asleep");
}

// A host calls a module that never sleeps for ever, also while nothing it
// reads moves: a waste, not a fault.
CheckResult CheckAsked(CheckContext& context) {
    // Checks that with every input still the module asks to sleep within the budget. It passes
    // without a request when the output keeps moving, and warns otherwise.
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    std::string failure;
    for (std::int32_t scenario = 0; scenario < context.Scaled(2); ++scenario) {
        const RigOptions options = SleepOptions(random);
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        // When there is a main input, one full block of streaming first gives the module something
        // to fall quiet from.
        if (roles.mainInput() >= 0) {
            StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
            context.NextStep();
            if (!rig->Process(0, options.blockSize, &failure)) return context.Fail(failure);
        }
        // Every input still: audio inputs static at a constant, value pins
        // told their value once.
        const std::uint32_t at = rig->Clock();
        // Every input is stilled at one clock. Audio pins get a static status and a constant;
        // value pins get one change carrying their default word.
        for (const std::int32_t pin : roles.inputs()) {
            const host::Pin& role = roles[pin];
            if (role.audio()) {
                rig->SendPinChange(pin, se_sdk::PIN_STATUS_STATIC, 0, at);
                rig->SetSignal(pin, Signal::Constant(role.DefaultSample()), at);
            } else {
                rig->SendPinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, role.defaultWord, at);
            }
        }
        host::Instance& instance = rig->instance();
        const std::int32_t before = instance.SleepRequests();
        // `still` is kept apart from `budget` so the warning can state the full allowance.
        const std::int64_t still = 8 * static_cast<std::int64_t>(options.blockSize) + 4096;
        std::int64_t budget = still;
        // Whether the last call's output moved: a module that sounds on with
        // every input still (an oscillator) has reason never to sleep.
        bool moving = false;
        // `last` holds each output's previous sample. `started` skips comparing the very first
        // sample, because `last` starts as zeros and not as real output.
        std::vector<float> last(roles.audioOutputs().size(), 0.0f);
        bool started = false;
        while (instance.SleepRequests() == before && budget > 0) {
            context.NextStep();
            const std::int32_t frames = RandomBlockSize(random, options.blockSize);
            if (!rig->Process(0, frames, &failure)) return context.Fail(failure);
            budget -= frames;
            moving = false;
            for (std::size_t k = 0; k < last.size(); ++k) {
                const float* out = rig->Output(roles.audioOutputs()[k]);
                // Outputs without a buffer, and calls that gave no frames, leave `last` unchanged.
                if (out == nullptr || rig->LastFrames() == 0) continue;
                for (std::int32_t i = 0; i < rig->LastFrames(); ++i) {
                    // On the first call frame 0 is only recorded. On later calls frame 0 is
                    // compared with the previous call's final sample, so a step between blocks
                    // counts as movement.
                    if (started || i > 0) moving = moving || !SameBits(out[i], last[k]);
                    last[k] = out[i];
                }
            }
            started = true;
        }
        // `moving` reflects only the final call, so output that settled before the budget ran out
        // does not excuse the missing request.
        if (instance.SleepRequests() == before && moving) {
            return context.Pass("never asked to sleep, its output moving with every input still");
        }
        // This is a warning rather than a failure, and it ends the check at the first scenario
        // that never asks.
        if (instance.SleepRequests() == before) {
            return context.Warn("the module never asked to sleep while every input held still (" +
                                std::to_string(still) + " samples at block size " +
                                std::to_string(options.blockSize) +
                                "): a host keeps calling it for nothing");
        }
    }
    // Reached only when every scenario got a sleep request.
    return context.Pass();
}

}  // namespace

// Registers the three sleep checks in this order, each as a name, a description and the function
// that runs it.
void AddSleepChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"sleep-output-constant",
         "Each signal input in turn (as the profile names them; without a profile, every audio "
         "input) streams and is made static, while the others hold still, or the next signal "
         "input or a control is left streaming; once the module has asked to sleep, it has reported no output as "
         "streaming, and from then on, with no event, every output sample equals the last one "
         "before the request, bit for bit, in every further call: a module whose output still "
         "follows a streaming input must not ask to sleep. Repeated in cycles of waking and "
         "sleeping at block sizes from 1 to 4096.",
         &CheckConstant});
    checks.push_back(
        {"sleep-honoured",
         "Each signal input in turn streams and stops (as in sleep-output-constant). Two "
         "instances driven alike, one by a host that stops calling it while it sleeps and "
         "no event is due, one by a host that keeps calling. The sleeping one is not called "
         "until an event wakes it, and whenever it is called its output equals the other's, bit "
         "for bit: sleeping loses nothing.",
         &CheckHonoured});
    checks.push_back(
        {"sleep-asked",
         "Every input is made still (audio inputs static at a constant, value pins told their "
         "value once); within eight blocks and 4096 samples the module asks to sleep. One that "
         "never does gets a warning, not a failure: a host keeps calling it for nothing.",
         &CheckAsked});
}

}  // namespace validate
