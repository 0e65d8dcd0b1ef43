// Checks of an instance's life: creation and closing, open, settings before
// and after open, and many instances alive at once.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <limits>
#include <memory>
#include <sstream>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Probe.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"

namespace validate {
namespace {

using RigPointer = std::unique_ptr<Rig>;

// Random settings for one rig: a rate and a block size from the usual lists, and a buffer at least
// as long as the block.
RigOptions RandomOptions(Random& random) {
    RigOptions options;
    options.sampleRate = random.Pick(SampleRates());
    options.blockSize = random.Pick(BlockSizes());
    // Larger block sizes from the list are capped at 4096, which keeps each buffer small.
    if (options.blockSize > 4096) options.blockSize = 4096;
    // The buffer is the block plus a random margin, so a block can start at an offset; a block of
    // 512 with a margin of 100 gives 612 frames.
    options.bufferFrames = options.blockSize + random.Below(257);
    return options;
}

// Closes the rig's instance; an empty text when SEMOD_CLOSE answered 1.
std::string CloseAnswer(Rig& rig) {
    const se_sdk::HostWord answer = rig.instance().Close();
    if (answer == 1) return {};
    return "SEMOD_CLOSE answered " + std::to_string(answer) + " instead of 1";
}

// Two phases: instances created and closed without ever being opened, some after a setting or a
// pin query, then instances with no host callback that open, process and close.
CheckResult CheckCreateClose(CheckContext& context) {
    Random& random = context.random();
    for (std::int32_t round = 0; round < context.Scaled(50); ++round) {
        context.NextStep();
        RigPointer rig = Rig::Create(context, RandomOptions(random));
        if (rig == nullptr) return context.Fail("the module could not be created");
        host::Instance& instance = rig->instance();
        // Cases 1 to 3 change settings or query pin 0, and any other value closes at once.
        switch (random.Below(4)) {
            case 1:
                instance.SetSampleRate(random.Pick(SampleRates()));
                break;
            case 2:
                instance.SetBlockSize(random.Pick(BlockSizes()));
                instance.SetSampleRate(random.Pick(SampleRates()));
                break;
            case 3:
                instance.Dispatch(se_sdk::SEMOD_GET_PIN_INFO, 0);
                break;
            default:
                break;
        }
        const std::string closed = CloseAnswer(*rig);
        if (!closed.empty()) return context.Fail(closed + " for an instance never opened");
    }
    // A module whose host gives no callback works alone: it opens without
    // pins, processes and closes.
    for (std::int32_t round = 0; round < context.Scaled(5); ++round) {
        context.NextStep();
        RigOptions options = RandomOptions(random);
        options.withCallback = false;
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) {
            return context.Fail("the module could not be created without a callback");
        }
        host::Instance& instance = rig->instance();
        rig->Start();
        // A negative main input is skipped, and the rig's input is left as it was.
        if (context.roles().mainInput() >= 0) {
            instance.SetInputConstant(context.roles().mainInput(), random.Uniform(-1.0f, 1.0f));
        }
        for (std::int32_t call = 0; call < 3; ++call) {
            const std::int32_t frames = random.Between(1, instance.BufferFrames());
            // The offset range shrinks by frames, so the block ends inside the buffer: with 600
            // buffer frames and 200 frames the offset falls between 0 and 400.
            instance.Process(random.Between(0, instance.BufferFrames() - frames), frames);
            ++context.figures().blocks;
            // Process is called on the instance directly here, so this loop counts blocks, samples
            // and seconds itself.
            context.figures().samples += static_cast<std::uint64_t>(frames);
            context.figures().audioSeconds += frames / static_cast<double>(options.sampleRate);
            if (!instance.GuardsIntact()) {
                return context.Fail("without a host callback the module wrote into a guard zone");
            }
        }
        const std::string closed = CloseAnswer(*rig);
        if (!closed.empty()) return context.Fail(closed + " for an instance without a callback");
    }
    return context.Pass();
}

// Each round opens a fresh rig after one of four setting orders, runs one to four random blocks
// and requires SEMOD_CLOSE to answer 1.
CheckResult CheckOpenClose(CheckContext& context) {
    Random& random = context.random();
    std::string failure;
    for (std::int32_t round = 0; round < context.Scaled(40); ++round) {
        context.NextStep();
        const RigOptions options = RandomOptions(random);
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        host::Instance& instance = rig->instance();
        // The cases give rate then size, size then rate, rate only, or neither before open.
        switch (random.Below(4)) {
            case 0:
                instance.SetSampleRate(options.sampleRate);
                instance.SetBlockSize(options.blockSize);
                break;
            case 1:
                instance.SetBlockSize(options.blockSize);
                instance.SetSampleRate(options.sampleRate);
                break;
            case 2:
                instance.SetSampleRate(options.sampleRate);  // the block size keeps its default
                break;
            default:
                break;  // both keep their defaults
        }
        instance.Open();
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        if (!ProcessRandomBlocks(context, {rig.get()}, random.Between(1, 4), EventOptions(),
                                 &failure)) {
            return context.Fail(failure);
        }
        const std::string closed = CloseAnswer(*rig);
        if (!closed.empty()) return context.Fail(closed);
    }
    return context.Pass();
}

// Two phases: rates and block sizes changed between blocks of a running instance, then invalid
// rates and sizes set before open.
CheckResult CheckSettings(CheckContext& context) {
    Random& random = context.random();
    std::string failure;
    // New rates and block sizes while the instance is open.
    for (std::int32_t round = 0; round < context.Scaled(10); ++round) {
        context.NextStep();
        RigPointer rig = Rig::Create(context, RandomOptions(random));
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        // Each pass runs two blocks and then may change the rate, the block size, both or neither,
        // so every change lands between processed blocks.
        for (std::int32_t change = 0; change < 3; ++change) {
            if (!ProcessRandomBlocks(context, {rig.get()}, 2, EventOptions(), &failure)) {
                return context.Fail(failure);
            }
            if (random.OneIn(2)) rig->instance().SetSampleRate(random.Pick(SampleRates()));
            if (random.OneIn(2)) rig->instance().SetBlockSize(random.Pick(BlockSizes()));
        }
    }
    // Values no host should send, before open: the module must still open,
    // process and close without harm.
    const float rates[] = {0.0f,
                           -44100.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::denorm_min(),
                           1e-3f,
                           1.0f,
                           3.0f,
                           1e9f,
                           FLT_MAX};
    // Each size is paired with each invalid rate until the loop below breaks.
    const std::int32_t sizes[] = {0, -1, -1024, INT_MIN, INT_MAX, 1 << 30};
    for (const float rate : rates) {
        for (const std::int32_t size : sizes) {
            // One step per pairing, so a crash names the pairing it happened at.
            context.NextStep();
            RigOptions options = RandomOptions(random);
            RigPointer rig = Rig::Create(context, options);
            if (rig == nullptr) return context.Fail("the module could not be created");
            rig->instance().SetSampleRate(rate);
            // Half the time the invalid size goes with the invalid rate; otherwise the rig keeps
            // its own size, so the rate is tried alone.
            rig->instance().SetBlockSize(random.OneIn(2) ? size : options.blockSize);
            rig->instance().Open();
            StreamMainInput({rig.get()}, Signal::Noise(1.0f, random.Next64()));
            if (!ProcessRandomBlocks(context, {rig.get()}, 2, EventOptions(), &failure)) {
                std::ostringstream text;
                // The failure from processing does not know the rate, so it is prefixed here.
                text << "at the sample rate " << SampleText(rate) << ": " << failure;
                return context.Fail(text.str());
            }
            // The next size follows only when Below(4) answers 0, so sizes later in the list are
            // reached less and less often.
            if (random.Below(4) != 0) break;  // a few block sizes per rate
        }
    }
    return context.Pass();
}

// For each host pin count from 0 to two more than the module describes, a started rig takes random
// pin events on the counted inputs over six blocks.
CheckResult CheckPinCounts(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    std::string failure;
    // The passes grow with strictness: strictness 5 gives 1 + 5 / 2 = 3 passes over every count.
    for (std::int32_t round = 0; round < 1 + context.strictness() / 2; ++round) {
        for (std::int32_t count = 0; count <= roles.count() + 2; ++count) {
            context.NextStep();
            RigOptions options = RandomOptions(random);
            options.pinCount = count;
            RigPointer rig = Rig::Create(context, options);
            if (rig == nullptr) return context.Fail("the module could not be created");
            rig->Start();
            // Events only for the inputs the host counted.
            std::vector<std::int32_t> inputs;
            for (const std::int32_t pin : roles.inputs()) {
                // Inputs at or beyond count are unknown to this host, so no event is sent to them.
                if (pin < count) inputs.push_back(pin);
            }
            // The main input is streamed only when it is among the counted pins.
            if (roles.mainInput() >= 0 && roles.mainInput() < count) {
                StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
            }
            for (std::int32_t call = 0; call < 6; ++call) {
                const std::int32_t size = rig->instance().BufferFrames();
                // Blocks stay at or below 2048 frames and within the buffer, and the offset keeps
                // them inside it.
                const std::int32_t frames = RandomBlockSize(random, std::min(size, 2048));
                const std::int32_t offset = random.Between(0, size - frames);
                // No events when no input is counted, so Pick is never given an empty list.
                for (std::int32_t k = inputs.empty() ? 0 : random.Below(3); k > 0; --k) {
                    const std::int32_t pin = random.Pick(inputs);
                    // Event times fall inside the block, at the rig's clock plus less than frames.
                    const std::uint32_t at =
                        rig->Clock() + static_cast<std::uint32_t>(random.Below(frames));
                    const std::vector<host::Choice>& choices = roles[pin].choices;
                    // A pin with listed choices gets one of their values; other pins get 0.
                    const std::int32_t value = choices.empty() ? 0 : random.Pick(choices).value;
                    rig->SendPinChange(pin, random.Below(3), value, at);
                }
                if (!rig->Process(offset, frames, &failure)) {
                    return context.Fail("with a host that counts " + std::to_string(count) +
                                        " pins: " + failure);
                }
            }
        }
    }
    return context.Pass("host pin counts from 0 to " + std::to_string(roles.count() + 2));
}

CheckResult CheckManyInstances(CheckContext& context) {
    Random& random = context.random();
    // One options value for every rig, so that their outputs can be compared bit for bit.
    RigOptions options = RandomRigOptions(random, {64, 256, 1024});
    // Capped at 128 instances however large the scale.
    const std::int32_t count = std::min(context.Scaled(8), 128);
    std::vector<RigPointer> rigs;
    for (std::int32_t i = 0; i < count; ++i) {
        rigs.push_back(Rig::Create(context, options));
        if (rigs.back() == nullptr) {
            return context.Fail("instance " + std::to_string(i) + " could not be created");
        }
        rigs.back()->Start();
    }
    // Rebuilt on each use because rigs shrinks once half are closed; the vector keeps ownership,
    // and the list only borrows the rigs.
    auto all = [&rigs] {
        std::vector<Rig*> alive;
        for (const RigPointer& rig : rigs) alive.push_back(rig.get());
        return alive;
    };
    // One noise signal with a single seed goes to every rig, so each gets the same input.
    StreamMainInput(all(), Signal::Noise(0.5f, random.Next64()));
    const std::int32_t rounds = context.Scaled(20);
    std::string failure;
    for (std::int32_t round = 0; round < rounds; ++round) {
        // Closing happens once, at the middle round: with 20 rounds, at round 10.
        if (round == rounds / 2) {
            // Close half of them, in random order; the rest go on.
            for (std::int32_t i = 0; i < count / 2 && rigs.size() > 1; ++i) {
                const auto victim =
                    static_cast<std::size_t>(random.Below(static_cast<std::int32_t>(rigs.size())));
                const std::string closed = CloseAnswer(*rigs[victim]);
                if (!closed.empty()) return context.Fail(closed);
                // Erasing destroys the closed rig, so it is neither processed nor compared
                // afterwards.
                rigs.erase(rigs.begin() + static_cast<std::ptrdiff_t>(victim));
            }
        }
        if (!ProcessRandomBlocks(context, all(), 1, EventOptions(), &failure)) {
            return context.Fail(failure);
        }
        // Given the same settings, signals and events, every instance gives
        // the same output: instances share no state.
        const Rig& first = *rigs.front();
        for (std::size_t i = 1; i < rigs.size(); ++i) {
            for (const std::int32_t pin : context.roles().audioOutputs()) {
                const float* a = first.Output(pin);
                const float* b = rigs[i]->Output(pin);
                // Every rig processed the same block, so the first rig's frame count holds for
                // each; the first difference found ends the check with its pin and sample.
                for (std::int32_t n = 0; n < first.LastFrames(); ++n) {
                    if (!SameBits(a[n], b[n])) {
                        std::ostringstream text;
                        text << "with " << rigs.size()
                             << " instances alive and driven alike, output pin " << pin
                             << " of one gave " << SampleText(b[n]) << " where another gave "
                             << SampleText(a[n]) << " (sample " << n
                             << " of the block): instances share state";
                        return context.Fail(text.str());
                    }
                }
            }
        }
    }
    return context.Pass(std::to_string(count) + " instances at once");
}

// One instance's whole life: created, opened, run with events, closed and
// destroyed. Empty when it went well.
std::string LiveOnce(CheckContext& context, const RigOptions& options) {
    Random& random = context.random();
    // One step per life, so a failure names the life it happened in.
    context.NextStep();
    RigPointer rig = Rig::Create(context, options);
    if (rig == nullptr) return "the module could not be created";
    rig->Start();
    StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
    std::string failure;
    if (!ProcessRandomBlocks(context, {rig.get()}, random.Between(2, 6), EventOptions(),
                             &failure)) {
        return failure;
    }
    // The close answer is the result: empty when SEMOD_CLOSE answered 1.
    return CloseAnswer(*rig);
}

CheckResult CheckLeaks(CheckContext& context) {
    // Without the allocator probe, heap use cannot be counted, so the check is skipped rather than
    // failed.
    if (!RealtimeProbeInstalled()) return context.Skip(RealtimeProbeUnavailableReason());
    // Attaching to the module's entry may fail, and its text becomes the skip reason; the
    // attachment lasts for the whole check.
    const ProbeAttachment attached(context.ModuleEntry());
    if (!attached.failure().empty()) return context.Skip(attached.failure());
    Random& random = context.random();
    // One rate and block size, so that what the module keeps for a rate it
    // saw before (tables, caches) is kept by the first lives.
    RigOptions options = RandomRigOptions(random, {64, 256, 1024});
    // The warm lives run before the baseline is taken, so what they keep is not counted.
    for (std::int32_t warm = 0; warm < 3; ++warm) {
        const std::string failure = LiveOnce(context, options);
        if (!failure.empty()) return context.Fail(failure);
    }
    // Any growth measured from here, after the counted lives, is treated as lost memory.
    const std::int64_t before = HeapBytesInUse();
    const std::int32_t lives = context.Scaled(8);
    for (std::int32_t life = 0; life < lives; ++life) {
        const std::string failure = LiveOnce(context, options);
        if (!failure.empty()) return context.Fail(failure);
    }
    const std::int64_t grown = HeapBytesInUse() - before;
    // Zero or less passes; any positive growth fails, and 800 bytes after 8 lives reports about
    // 100 per instance, by integer division.
    if (grown <= 0) {
        return context.Pass(std::to_string(lives) + " instances, the heap back where it was");
    }
    std::ostringstream text;
    text << "after " << lives << " instances were created, opened, run and closed at "
         << SampleText(options.sampleRate) << " Hz in blocks of " << options.blockSize << ", "
         << grown << " bytes more were in use than before them (about " << grown / lives
         << " per instance): memory is lost at close";
    return context.Fail(text.str());
}

}  // namespace

// Appends the six lifecycle checks in this order, each with its name, its description and the
// function that runs it.
void AddLifecycleChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"lifecycle-create-close",
         "Instances are created and closed again and again without being opened, some after a "
         "sample rate or block size was set; SEMOD_CLOSE answers 1. An instance created with no "
         "host callback opens, processes without touching the guard zones, and closes.",
         &CheckCreateClose});
    checks.push_back(
        {"lifecycle-open-close",
         "Instances are created, given a sample rate and a block size in either order, one or "
         "neither, opened, run for a few blocks with random events, and closed, again and again "
         "at random rates and block sizes.",
         &CheckOpenClose});
    checks.push_back(
        {"lifecycle-settings",
         "Sample rates and block sizes arrive after open, between blocks, and processing goes "
         "on; values no host should send (a zero, negative, NaN, infinite, subnormal or huge "
         "rate; a zero, negative or huge block size) do not keep the module from opening, "
         "processing within its buffers and closing.",
         &CheckSettings});
    checks.push_back(
        {"lifecycle-pin-counts",
         "Hosts that count fewer pins than the module describes (down to none) or more: the "
         "module opens, takes events for the pins the host counted, processes within the "
         "buffers it was given and leaves the pins it was not given alone.",
         &CheckPinCounts});
    checks.push_back(
        {"lifecycle-many-instances",
         "Many instances are alive at once, opened at one rate and driven alike block by block "
         "with the same signals and events; half of them are closed midway in random order. "
         "Every instance's output equals every other's, bit for bit: instances share no state.",
         &CheckManyInstances});
    checks.push_back(
        {"lifecycle-leaks",
         "Instances are created, opened, run with random events and closed, one after another, "
         "at one rate and block size; after three first lives, the bytes the heap holds for "
         "the program (counted by the interposed allocator on every thread) are where they "
         "were after all the others. More is a failure that gives the bytes lost per instance. "
         "Skipped where the allocator cannot be interposed.",
         &CheckLeaks});
}

}  // namespace validate
