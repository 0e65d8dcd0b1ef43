// Checks of what a module outputs: finite samples from finite inputs, its
// recovery after non-finite input, the same result however a block is cut,
// in-place processing, and outputs that move only while their status says so.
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

// Labels a pin for failure messages with its host index and its name from the pin model, e.g.
// output pin 3 "Out".
std::string PinText(const host::PinModel& roles, std::int32_t pin) {
    return "output pin " + std::to_string(pin) + " \"" + roles[pin].name + "\"";
}

// Index of the first sample that is NaN, infinite or (when `subnormal`)
// subnormal; -1 when there is none.
std::int32_t FirstUnfit(const float* samples, std::int32_t count, bool subnormal) {
    // Scans in order and stops at the first unfit sample, so a count of zero or below yields -1.
    for (std::int32_t n = 0; n < count; ++n) {
        if (!IsFinite(samples[n]) || (subnormal && IsSubnormal(samples[n]))) return n;
    }
    return -1;
}

// The first output sample of the rig's last call, which began at `clock`,
// that is NaN, infinite or subnormal: "<pin> gave <sample> at clock <n> at
// <rate> Hz", its clock to `at`; empty when there is none.
std::string UnfitOutput(const host::PinModel& roles, const Rig& rig, std::uint32_t clock,
                        std::uint32_t* at) {
    // Outputs are tried in the model's order, and only the first unfit sample of the first pin
    // that has one is reported; later pins are not scanned. The sample's clock is the call's start
    // plus its index, e.g. start 8192 and index 17 give 8209.
    for (const std::int32_t pin : roles.audioOutputs()) {
        const std::int32_t n = FirstUnfit(rig.Output(pin), rig.LastFrames(), true);
        if (n < 0) continue;
        const std::uint32_t when = clock + static_cast<std::uint32_t>(n);
        if (at != nullptr) *at = when;
        std::ostringstream text;
        text << PinText(roles, pin) << " gave " << SampleText(rig.Output(pin)[n]) << " at clock "
             << when << " at " << SampleText(rig.options().sampleRate) << " Hz";
        return text.str();
    }
    return {};
}

// Strictness at and above which CheckFinite also runs the long silence test.
constexpr std::int32_t kLongSilenceStrictness = 5;
// Length of the silent stretch in seconds, multiplied by the highest rate tried to give a sample
// count.
constexpr double kSilenceSeconds = 4.0;

// After a burst of noise every signal input falls silent for 4 s at the
// highest rate tried (over three million samples), the controls at their
// defaults: a recursive state that decays without end reaches subnormal
// numbers only that late (a DC blocker about 160,000 samples in).
CheckResult CheckLongSilence(CheckContext& context) {
    const host::PinModel& roles = context.roles();
    const auto& rates = SampleRates();
    RigOptions options;
    // The highest rate tried, so the 4 s of silence cover the most samples.
    options.sampleRate = *std::max_element(rates.begin(), rates.end());
    // Large fixed blocks keep the number of calls small across millions of samples.
    options.blockSize = 4096;
    RigPointer rig = Rig::Create(context, options);
    if (rig == nullptr) return context.Fail("the module could not be created");
    rig->Start();
    const std::vector<std::int32_t> signals = SignalInputs(roles);
    const Signal noise = Signal::Noise(0.5f, context.random().Next64());
    // Every signal input streams the same noise, generated from one seed drawn from the context's
    // random source.
    for (const std::int32_t pin : signals) StreamInput({rig.get()}, pin, noise);
    std::string failure;
    // Noise plays until the clock reaches 8 blocks, 32768 samples with blocks of 4096, and silence
    // then runs for length samples more.
    const std::uint32_t quiet = 8 * static_cast<std::uint32_t>(options.blockSize);
    const auto length =
        static_cast<std::uint32_t>(kSilenceSeconds * static_cast<double>(options.sampleRate));
    bool silent = false;
    // The loop ends only once the clock reaches quiet + length, so the whole silent stretch is
    // processed.
    while (rig->Clock() < quiet + length) {
        // Switches once, at the first block that starts at or after quiet: each signal input is
        // announced static at that clock and set to a constant zero from then on.
        if (!silent && rig->Clock() >= quiet) {
            silent = true;
            for (const std::int32_t pin : signals) {
                rig->SendPinChange(pin, se_sdk::PIN_STATUS_STATIC, 0, rig->Clock());
                rig->SetSignal(pin, Signal::Constant(0.0f));
            }
        }
        context.NextStep();
        // The clock before the call, so a sample index within the block maps to its absolute
        // clock.
        const std::uint32_t clock = rig->Clock();
        if (!rig->Process(0, options.blockSize, &failure)) return context.Fail(failure);
        // Noise blocks are processed but not judged; only outputs during silence can fail here,
        // and subnormals count as unfit.
        if (!silent) continue;
        std::uint32_t at = 0;
        const std::string unfit = UnfitOutput(roles, *rig, clock, &at);
        if (unfit.empty()) continue;
        // at - quiet gives how many samples into the silent stretch the unfit sample came,
        // reported with the suggested remedies.
        return context.Fail(unfit + ", " + std::to_string(at - quiet) +
                            " samples into silence on every signal input, the controls at their "
                            "defaults: a state that decays without end reaches subnormal "
                            "numbers, slow on many processors (flush it to zero, or add a tiny "
                            "offset)");
    }
    // The pass message names how many silent samples were processed and at what rate.
    return context.Pass("and " + std::to_string(length) + " samples of silence at " +
                        SampleText(options.sampleRate) + " Hz");
}

CheckResult CheckFinite(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    EventOptions events;
    // Random events keep each setting within its stated range, and most caps them at 3.
    events.inRangeOnly = true;
    events.most = 3;
    std::string failure;
    const auto& rates = SampleRates();
    // The scenario count scales with the context, and the rate is taken round-robin by index, e.g.
    // scenario 5 with 4 rates uses rates[1], so with at least as many scenarios as rates every
    // rate is tried.
    for (std::int32_t scenario = 0; scenario < context.Scaled(20); ++scenario) {
        RigOptions options;
        options.sampleRate = rates[static_cast<std::size_t>(scenario) % rates.size()];
        // Block size is capped at 4096, and the buffer holds 0 to 64 frames beyond it.
        options.blockSize = std::min(random.Pick(BlockSizes()), 4096);
        options.bufferFrames = options.blockSize + random.Below(65);
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        // A coin flip decides whether a scenario starts from random settings.
        if (random.OneIn(2)) SetRandomSettings(random, {rig.get()}, true);
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        for (std::int32_t call = 0; call < 50; ++call) {
            // The clock before the call, used to give the absolute clock of an unfit sample.
            const std::uint32_t clock = rig->Clock();
            if (!ProcessRandomBlocks(context, {rig.get()}, 1, events, &failure)) {
                return context.Fail(failure);
            }
            // Each call's output is judged right after it, subnormals included; the first unfit
            // sample ends the check with a failure.
            const std::string unfit = UnfitOutput(roles, *rig, clock, nullptr);
            if (unfit.empty()) continue;
            return context.Fail(unfit +
                                ", with every input finite, every setting within its range (at "
                                "its default where it states none) and every list value listed");
        }
    }
    // Runs only after every scenario passes; the long silence test's result, pass or fail, then
    // becomes this check's result.
    if (context.strictness() >= kLongSilenceStrictness) return CheckLongSilence(context);
    return context.Pass();
}

CheckResult CheckRecovery(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.mainInput() < 0) return context.Skip("the module has no audio input");
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    std::vector<NamedSignal> kinds;
    // Keeps only hostile signals whose value is NaN, infinite or at least 1e30 in magnitude;
    // milder ones are dropped.
    for (const NamedSignal& hostile : HostileSignals(random.Next64())) {
        if (!IsFinite(hostile.signal.value) || hostile.signal.value >= 1e30f ||
            hostile.signal.value <= -1e30f) {
            kinds.push_back(hostile);
        }
    }
    std::vector<std::string> latched;
    std::int32_t longest = 0;
    std::string failure;
    // One round plus one per strictness level; each round tries every kept kind on a fresh rig,
    // with options drawn using the block sizes 64, 256 and 1024.
    for (std::int32_t round = 0; round < 1 + context.strictness(); ++round) {
        for (const NamedSignal& kind : kinds) {
            context.NextStep();
            RigOptions options = RandomRigOptions(random, {64, 256, 1024});
            RigPointer rig = Rig::Create(context, options);
            if (rig == nullptr) return context.Fail("the module could not be created");
            rig->Start();
            const Signal calm = Signal::Noise(0.5f, random.Next64());
            StreamMainInput({rig.get()}, calm);
            const std::int32_t block = options.blockSize;
            // The burst starts two to three blocks ahead, e.g. a 256-sample block puts it 512 to
            // 767 samples after the current clock, so the module first runs on calm noise.
            const std::uint32_t burst =
                rig->Clock() + static_cast<std::uint32_t>(2 * block + random.Below(block));
            // A burst of 1 to 64 samples, after which the same calm noise resumes.
            const auto length = static_cast<std::uint32_t>(random.Between(1, 64));
            rig->SetSignal(roles.mainInput(), kind.signal, burst);
            rig->SetSignal(roles.mainInput(), calm, burst + length);
            // The time allowed to recover after the burst ends: a 256-sample block gives 4 * 256 +
            // 2048 = 3072 samples.
            const std::int32_t settle = 4 * block + 2048;
            const std::uint32_t end = burst + length + static_cast<std::uint32_t>(settle);
            bool fit = true;
            // The difference is cast to signed so the comparison still holds if the unsigned clock
            // wraps.
            while (static_cast<std::int32_t>(end - rig->Clock()) > 0) {
                if (!rig->Process(0, block, &failure)) return context.Fail(failure);
                // Only the block that reaches or passes end is judged; earlier blocks may still
                // carry non-finite output from the burst.
                if (static_cast<std::int32_t>(end - rig->Clock()) > 0) continue;
                for (const std::int32_t pin : roles.audioOutputs()) {
                    // Only NaN and infinities fail here; subnormals are not counted.
                    if (FirstUnfit(rig->Output(pin), block, false) >= 0) fit = false;
                }
            }
            if (!fit) {
                // Each failing kind is named once, however many rounds it failed in, in the order
                // first seen.
                if (std::find(latched.begin(), latched.end(), kind.name) == latched.end()) {
                    latched.push_back(kind.name);
                }
                // settle depends only on the block size, so longest is the largest allowance among
                // failing runs, e.g. 6144 when a 1024-sample block failed.
                longest = std::max(longest, settle);
            }
        }
    }
    // Non-finite state leads to Warn rather than Fail.
    if (latched.empty()) {
        return context.Pass("the output is finite again soon after NaN, infinities and 1e30");
    }
    std::ostringstream text;
    text << "after ";
    for (std::size_t i = 0; i < latched.size(); ++i) text << (i > 0 ? ", " : "") << latched[i];
    text << " on the main input \"" << roles[roles.mainInput()].name
         << "\", the output stayed non-finite through " << longest
         << " samples of finite input: the module keeps non-finite state";
    return context.Warn(text.str());
}

// The outputs of the last call, appended to `into` (one vector per output).
void Collect(const Rig& rig, std::vector<std::vector<float>>* into) {
    // One vector per audio output, in model order; resize keeps samples already there, so two
    // calls concatenate and the two halves line up with one whole block.
    const auto& outputs = rig.roles().audioOutputs();
    into->resize(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const float* samples = rig.Output(outputs[i]);
        (*into)[i].insert((*into)[i].end(), samples, samples + rig.LastFrames());
    }
}

CheckResult CheckHalves(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    EventOptions events;
    events.inRangeOnly = true;
    events.holdSettings = true;  // every audio input but the first holds its value
    events.most = 3;
    std::string failure;
    // Each trial builds two identical instances and drives them alike, then processes one block
    // whole in the first and split into two calls in the second.
    for (std::int32_t trial = 0; trial < context.Scaled(100); ++trial) {
        RigOptions options;
        options.sampleRate = random.Pick(SampleRates());
        // At least 2 frames, so the block can be split.
        options.blockSize = std::max(2, RandomBlockSize(random, 2048));
        options.bufferFrames = options.blockSize + random.Below(65);
        RigPointer one = Rig::Create(context, options);
        RigPointer two = Rig::Create(context, options);
        if (one == nullptr || two == nullptr) {
            return context.Fail("the module could not be created");
        }
        one->Start();
        two->Start();
        // The same settings and signal go to both, so their states match before the compared
        // block.
        SetRandomSettings(random, {one.get(), two.get()}, true);
        StreamMainInput({one.get(), two.get()}, RandomOrdinarySignal(random));
        // Zero to three random warm-up blocks run on both instances.
        if (!ProcessRandomBlocks(context, {one.get(), two.get()}, random.Below(4), events,
                                 &failure)) {
            return context.Fail(failure);
        }
        context.NextStep();
        const std::int32_t size = options.bufferFrames;
        // The compared block is 2 to blockSize frames long.
        const std::int32_t frames = random.Between(2, options.blockSize);
        const std::uint32_t clock = one->Clock();
        std::vector<std::uint32_t> times;
        // Events for the compared block go identically to both instances, and their clocks are
        // gathered so the split can avoid them.
        SendRandomEvents(random, {one.get(), two.get()}, clock, frames, events, &times);
        std::int32_t split = 0;
        // Up to 16 tries to find a split k in 1..frames-1 that falls on no event's clock; with
        // frames 2 only k = 1 is possible.
        for (std::int32_t attempt = 0; attempt < 16 && split == 0; ++attempt) {
            const std::int32_t k = random.Between(1, frames - 1);
            const auto at = clock + static_cast<std::uint32_t>(k);
            if (std::find(times.begin(), times.end(), at) == times.end()) split = k;
        }
        if (split == 0) continue;  // every place was an event's
        std::vector<std::vector<float>> whole;
        std::vector<std::vector<float>> halves;
        // Each call starts at a random offset that keeps it inside the buffer, e.g. a 300-frame
        // buffer and 100 frames give offsets 0 to 200.
        if (!one->Process(random.Between(0, size - frames), frames, &failure)) {
            return context.Fail(failure);
        }
        Collect(*one, &whole);
        if (!two->Process(random.Between(0, size - split), split, &failure)) {
            return context.Fail(failure);
        }
        Collect(*two, &halves);
        // The second half continues from clock + split in the same instance.
        if (!two->Process(random.Between(0, size - (frames - split)), frames - split, &failure)) {
            return context.Fail(failure);
        }
        Collect(*two, &halves);
        // Sample n of the whole block lines up with sample n of the concatenated halves, compared
        // with SameBits; the first mismatch fails with both values and the split.
        for (std::size_t i = 0; i < whole.size(); ++i) {
            for (std::int32_t n = 0; n < frames; ++n) {
                const float a = whole[i][static_cast<std::size_t>(n)];
                const float b = halves[i][static_cast<std::size_t>(n)];
                if (SameBits(a, b)) continue;
                std::ostringstream text;
                text << "a block of " << frames << " samples at clock " << clock << " gave "
                     << SampleText(a) << " at sample " << n << " of "
                     << PinText(roles, roles.audioOutputs()[i]) << " in one call, but "
                     << SampleText(b) << " when split into calls of " << split << " and "
                     << frames - split << " samples, at " << SampleText(options.sampleRate)
                     << " Hz";
                return context.Fail(text.str());
            }
        }
    }
    return context.Pass();
}

CheckResult CheckInPlace(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.mainInput() < 0 || roles.audioOutputs().empty()) {
        return context.Skip("the module has no audio input and output to share a buffer");
    }
    // Only the first audio output is aliased and compared.
    const std::int32_t output = roles.audioOutputs().front();
    std::string failure;
    for (std::int32_t trial = 0; trial < context.Scaled(20); ++trial) {
        RigOptions options;
        options.sampleRate = random.Pick(SampleRates());
        options.blockSize = RandomBlockSize(random, 2048);
        options.bufferFrames = options.blockSize + random.Below(65);
        RigPointer apart = Rig::Create(context, options);
        RigPointer shared = Rig::Create(context, options);
        if (apart == nullptr || shared == nullptr) {
            return context.Fail("the module could not be created");
        }
        // The shared rig's output is pointed at the main input's buffer; a false return skips the
        // whole check.
        if (!shared->AliasOutput(output, roles.mainInput())) {
            return context.Skip("the output pin names no variable for its buffer address");
        }
        apart->Start();
        shared->Start();
        // The same ordinary signal goes to both main inputs.
        StreamMainInput({apart.get(), shared.get()}, RandomOrdinarySignal(random));
        for (std::int32_t call = 0; call < 30; ++call) {
            const std::uint32_t clock = apart->Clock();
            // Default event options, unlike the in-range-only events the other checks use.
            if (!ProcessRandomBlocks(context, {apart.get(), shared.get()}, 1, EventOptions(),
                                     &failure)) {
                return context.Fail(failure);
            }
            // Each call's output is compared sample by sample right after it; the first differing
            // sample fails with its absolute clock.
            for (std::int32_t n = 0; n < apart->LastFrames(); ++n) {
                const float a = apart->Output(output)[n];
                const float b = shared->Output(output)[n];
                if (SameBits(a, b)) continue;
                std::ostringstream text;
                text << "with " << PinText(roles, output) << " in the buffer of input pin "
                     << roles.mainInput() << " \"" << roles[roles.mainInput()].name
                     << "\", the module gave " << SampleText(b) << " at clock "
                     << clock + static_cast<std::uint32_t>(n) << " where separate buffers give "
                     << SampleText(a);
                return context.Fail(text.str());
            }
        }
    }
    return context.Pass();
}

// Whether the module reported a status for `pin` in the last process call.
bool ReportedIn(const host::CallLog& log, std::int32_t pin) {
    // Scans every logged host call for a pin-status report naming this pin; a report of any status
    // counts.
    for (const host::HostCall& call : log.All()) {
        if (call.opcode == se_sdk::SEHOST_PIN_STATUS && call.index == pin) return true;
    }
    return false;
}

CheckResult CheckStatusFollowed(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    EventOptions events;
    events.inRangeOnly = true;
    events.most = 2;
    std::string failure;
    std::int64_t judged = 0;
    // Scaled(4) scenarios of 24 blocks each, with options drawn using the block sizes 16, 64, 256
    // and 1024.
    for (std::int32_t scenario = 0; scenario < context.Scaled(4); ++scenario) {
        RigOptions options = RandomRigOptions(random, {16, 64, 256, 1024});
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        const host::CallLog& log = rig->instance().Log();
        // Each output's last sample of the block before, once there is one.
        std::vector<float> last(static_cast<std::size_t>(roles.count()), 0.0f);
        bool first = true;
        for (std::int32_t block = 0; block < 24; ++block) {
            const std::uint32_t clock = rig->Clock();
            if (!ProcessRandomBlocks(context, {rig.get()}, 1, events, &failure)) {
                return context.Fail(failure);
            }
            for (const std::int32_t pin : roles.audioOutputs()) {
                const float* samples = rig->Output(pin);
                const std::int32_t frames = rig->LastFrames();
                const std::int32_t status = rig->instance().ReportedStatus(pin);
                // In the first block the baseline is the block's own first sample, so only changes
                // within it count; later blocks also compare against the previous block's last
                // sample.
                float before = first ? samples[0] : last[static_cast<std::size_t>(pin)];
                // Recorded before the skip below, so the next block's baseline is this block's
                // real last sample even when this block is not judged.
                last[static_cast<std::size_t>(pin)] = samples[frames - 1];
                // Judged only across a block with no report for the pin and
                // a static status (none reported reads as static to a host).
                if (status > se_sdk::PIN_STATUS_STATIC || ReportedIn(log, pin)) {
                    continue;
                }
                // Counts judged blocks for the pass message.
                ++judged;
                for (std::int32_t n = 0; n < frames; ++n) {
                    // Equal samples pass, and non-finite samples are skipped and become the new
                    // baseline. E.g. with a baseline of 0.25, samples 0.25, 0.25, 0.3 fail at
                    // sample 2.
                    if (samples[n] == before || !IsFinite(samples[n])) {
                        before = samples[n];
                        continue;
                    }
                    std::ostringstream text;
                    text << PinText(roles, pin) << " changed from " << SampleText(before) << " to "
                         << SampleText(samples[n]) << " at sample " << n << " of block " << block
                         << " (clock " << clock + static_cast<std::uint32_t>(n) << ", block size "
                         << options.blockSize << ") while "
                         << (status < 0 ? "the module had never reported its status, which a "
                                          "host reads as static"
                                        : "its last reported status was static")
                         << ": a host lets the modules it feeds sleep on a still input";
                    return context.Fail(text.str());
                }
            }
            first = false;
        }
    }
    return context.Pass(std::to_string(judged) + " output blocks judged static");
}

}  // namespace

// Appends the five output checks, each with its name, its description and the function that runs
// it.
void AddOutputChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"output-finite",
         "With finite ordinary signals on the main input (silence, DC, noise and sines up to full "
         "scale), every other audio input constant or streaming within the range it states (at "
         "its default where it states none), list values from the lists and random pin statuses, "
         "at every sample rate, no output sample is NaN, infinite or subnormal. At strictness 5 "
         "and above, also after a burst of noise every signal input falls silent for 4 s at the "
         "highest rate (over three million samples), where a state that decays without end "
         "turns subnormal.",
         &CheckFinite});
    checks.push_back(
        {"output-nonfinite-recovery",
         "A short burst of NaN, infinities or 1e30 on the main input, alone or in noise, then "
         "finite noise again: within four blocks and 2048 samples the output is finite again. A "
         "module that keeps non-finite state (for instance in a recursive filter's histories, "
         "which only closing clears) gets a warning, not a failure: the state is its own, and a "
         "host must not send non-finite samples.",
         &CheckRecovery});
    checks.push_back(
        {"output-whole-equals-halves",
         "Two instances driven alike, with every audio input but the first held constant within "
         "its range: a block processed in one call gives, bit for bit, the same output as the same "
         "block "
         "split into two calls at a random place where no event falls, at other buffer offsets.",
         &CheckHalves});
    checks.push_back(
        {"output-status",
         "The host follows what the module reports for each output (streaming, one change, "
         "static; none reported reads as static) while random ordinary signals and events "
         "drive it; an output whose samples change within or across blocks while its last "
         "report was static, with no report in the block, fails, named with its block and "
         "sample: a host lets the modules it feeds sleep.",
         &CheckStatusFollowed});
    checks.push_back(
        {"output-in-place",
         "Two instances driven alike, one of them with its first audio output pointed at the "
         "buffer of its main input, as a host processing in place does: both give the same "
         "output, bit for bit, block after block with random events.",
         &CheckInPlace});
}

}  // namespace validate
