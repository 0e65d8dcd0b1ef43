// Checks of a module's manners on the audio thread: no allocation, lock,
// sleep or other blocking call inside a process call or an event handler,
// and what a sample costs.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Probe.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"
#include "validate/Setting.h"

namespace validate {
namespace {

using RigPointer = std::unique_ptr<Rig>;

// The attachment lives until the check returns, so on Windows the library's calls are counted for
// the whole check and then detached.
CheckResult CheckSafety(CheckContext& context) {
    if (!RealtimeProbeInstalled()) return context.Skip(RealtimeProbeUnavailableReason());
    const ProbeAttachment attached(context.ModuleEntry());
    if (!attached.failure().empty()) return context.Skip(attached.failure());
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    const bool first = context.generation() == host::Generation::One;
    EventOptions events;
    events.most = 6;
    std::string failure;
    std::uint64_t calls = 0;
    // Scaled(10) scenarios, each one rig making 200 process calls; the first call that breaks the
    // rules ends the check.
    for (std::int32_t scenario = 0; scenario < context.Scaled(10); ++scenario) {
        RigOptions options = RandomRigOptions(random, {1, 16, 64, 256, 1024, 2048});
        options.measureEntries = true;
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        rig->Start();
        for (std::int32_t call = 0; call < 200; ++call) {
            context.NextStep();
            // Only with a main input: streaming at calls 0, 50, 100 and 150, static zero at 25,
            // 75, 125 and 175. The module thereby also runs its idle and sleep routines.
            if (call % 25 == 0 && roles.mainInput() >= 0) {
                // In turn streaming and static, so the module runs its idle
                // and sleep routines as well as its working ones.
                if (call % 50 == 0) {
                    StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
                } else {
                    rig->SendPinChange(roles.mainInput(), se_sdk::PIN_STATUS_STATIC, 0,
                                       rig->Clock());
                    rig->SetSignal(roles.mainInput(), Signal::Constant(0.0f));
                }
            }
            const std::int32_t frames = RandomBlockSize(random, options.blockSize);
            SendRandomEvents(random, {rig.get()}, rig->Clock(), frames, events);
            // Read before the call, so the message names the clock the call started at.
            const std::uint32_t clock = rig->Clock();
            if (!rig->Process(0, frames, &failure)) return context.Fail(failure);
            ++calls;
            const RealtimeCounts& counts = rig->LastCounts();
            // Generation 1 releases each event it carries out.
            const std::uint64_t allowed =
                first ? static_cast<std::uint64_t>(rig->LastDueEvents()) : 0u;
            if (counts.allocations == 0 && counts.releases <= allowed && counts.locks == 0 &&
                counts.blocking == 0) {
                continue;
            }
            std::ostringstream text;
            text << "the process call at clock " << clock << " (" << frames << " samples, "
                 << rig->LastDueEvents() << " events due";
            if (!first) text << ", each handed to the event entry";
            text << ") made " << counts.allocations << " allocations, " << counts.releases
                 << " releases (" << allowed << " allowed: the events carried out), "
                 << counts.locks << " locks and " << counts.blocking << " sleeps or waits";
            return context.Fail(text.str());
        }
    }
    // Reached only when every call across every scenario stayed within the limits.
    return context.Pass(std::to_string(calls) + " process calls, none allocated, locked or slept");
}

#if defined(__SSE2__)
// MXCSR: the control bits (rounding, flush-to-zero, denormals-are-zero,
// exception masks), not the sticky status flags.
constexpr std::uint32_t kControlBits = 0xFFC0u;
constexpr std::uint32_t kFlushToZero = 0x8000u;
constexpr std::uint32_t kDenormalsAreZero = 0x0040u;

// Shows only the control bits, as four hex digits, with the rounding field taken from bits 13 and
// 14. Example: 0x9FC0 prints as "0x9fc0 (rounding 0, flush-to-zero on, denormals-are-zero on)".
std::string ControlText(std::uint32_t word) {
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(4) << std::setfill('0') << (word & kControlBits)
         << std::dec << " (rounding " << ((word >> 13) & 3u) << ", flush-to-zero "
         << ((word & kFlushToZero) != 0 ? "on" : "off") << ", denormals-are-zero "
         << ((word & kDenormalsAreZero) != 0 ? "on" : "off") << ")";
    return text.str();
}

// Restores the thread's MXCSR however the check ends.
class SavedControl {
public:
    // Captured once; the destructor puts it back on every return path, including Skip, Warn and
    // Fail.
    SavedControl() : m_word(_mm_getcsr()) {}
    ~SavedControl() { _mm_setcsr(m_word); }
    SavedControl(const SavedControl&) = delete;
    SavedControl& operator=(const SavedControl&) = delete;
    std::uint32_t word() const { return m_word; }

private:
    std::uint32_t m_word;
};
#endif

CheckResult CheckFloatingPointState(CheckContext& context) {
#if defined(__SSE2__)
    Random& random = context.random();
    const SavedControl saved;
    // What hosts commonly run their audio threads with, and the plain word.
    const std::uint32_t modes[] = {saved.word() | kFlushToZero | kDenormalsAreZero,
                                   saved.word() & ~(kFlushToZero | kDenormalsAreZero),
                                   saved.word() | kFlushToZero};
    // Each mode is written and read back before any module runs. Hardware that drops a control bit
    // would otherwise make the module look at fault.
    for (const std::uint32_t mode : modes) {
        _mm_setcsr(mode);
        const bool kept = ((_mm_getcsr() ^ mode) & kControlBits) == 0;
        _mm_setcsr(saved.word());
        if (!kept) {
            return context.Skip("this processor (or emulator) does not keep the setting " +
                                ControlText(mode));
        }
    }
    std::string failure;
    for (std::int32_t scenario = 0; scenario < context.Scaled(2); ++scenario) {
        RigOptions options = RandomRigOptions(random, {16, 256, 1024});
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) return context.Fail("the module could not be created");
        _mm_setcsr(saved.word());
        rig->Start();  // opened under the thread's own word
        StreamMainInput({rig.get()}, RandomOrdinarySignal(random));
        for (std::int32_t call = 0; call < 20; ++call) {
            context.NextStep();
            // Each call draws one of the three modes.
            const std::uint32_t mode = modes[random.Below(3)];
            SendRandomEvents(random, {rig.get()}, rig->Clock(), options.blockSize, EventOptions());
            // The mode is set just before the call and read just after. The saved word is restored
            // before any result, so the check's own reporting runs under it.
            _mm_setcsr(mode);
            const bool processed =
                rig->Process(0, RandomBlockSize(random, options.blockSize), &failure);
            const std::uint32_t after = _mm_getcsr();
            _mm_setcsr(saved.word());
            if (!processed) return context.Fail(failure);
            // Only control bits are compared; status flags the module raises while computing are
            // ignored.
            if (((after ^ mode) & kControlBits) == 0) continue;
            // A warning, not a failure, and the first changed call ends the check.
            return context.Warn("a process call entered with the floating-point control " +
                                ControlText(mode) + " left it at " + ControlText(after) +
                                ": whatever runs next on the host's audio thread runs under "
                                "the module's setting");
        }
    }
    return context.Pass();
#else
    return context.Skip("the floating-point control register is read on x86 only");
#endif
}

// A setting may cost at most this share of a sample's time at the host's
// rate: ten such modules fill one core, and a machine (or an emulator) many
// times slower than ours still leaves a well-made module well inside it.
constexpr double kBudgetShare = 0.1;
// Nor more than this many times the cheapest setting.
constexpr double kMostRatio = 100.0;

// Measures at 48 kHz: first with default inputs in blocks of 1024, 64 and 1, then with each
// setting and the defaults in blocks of 256, three passes each.
CheckResult CheckCost(CheckContext& context) {
    Random& random = context.random();
    const float rate = 48000.0f;
    std::ostringstream text;
    text.precision(3);
    std::string failure;
    // Nanoseconds per sample of the module's entries in blocks of `size`,
    // with `setting` (null: every input at its default) from the start.
    auto cost = [&](std::int32_t size, std::int32_t samples, const Setting* setting,
                    double* nanoseconds) {
        RigOptions options;
        options.sampleRate = rate;
        options.blockSize = size;
        options.measureEntries = true;
        RigPointer rig = Rig::Create(context, options);
        if (rig == nullptr) {
            failure = "the module could not be created";
            return false;
        }
        rig->Start();
        StreamMainInput({rig.get()}, Signal::Noise(0.5f, random.Next64()));
        if (setting != nullptr) Apply(*rig, *setting, rig->Clock());
        double seconds = 0.0;
        std::uint64_t counted = 0;
        // Enough samples for a steady figure; the first call is not counted.
        const std::int32_t calls = std::max(8, samples / size);
        for (std::int32_t call = 0; call <= calls; ++call) {
            context.NextStep();
            if (!rig->Process(0, size, &failure)) return false;
            if (call == 0) continue;
            seconds += rig->LastSeconds();
            counted += static_cast<std::uint64_t>(size);
        }
        *nanoseconds = counted > 0 ? 1e9 * seconds / static_cast<double>(counted) : 0.0;
        return true;
    };
    // Reported in this order; only the first figure has no leading comma.
    const std::int32_t sizes[] = {1024, 64, 1};
    for (const std::int32_t size : sizes) {
        double nanoseconds = 0.0;
        if (!cost(size, context.Scaled(16384), nullptr, &nanoseconds)) {
            return context.Fail(failure);
        }
        text << (size == sizes[0] ? "" : ", ") << nanoseconds << " ns per sample in blocks of "
             << size;
    }
    // Every list choice and switch state, the ends of every declared range,
    // each alone, in blocks of 256; the least of three runs, so that a run
    // the machine interrupted does not count.
    const std::vector<Setting> settings = AllSettingValues(context.roles(), RangePoints::Ends);
    if (settings.empty()) return context.Pass(text.str());
    // One slot per setting plus a last slot for null, meaning every input at its default.
    std::vector<double> costs(settings.size() + 1, 0.0);  // the defaults last
    for (std::int32_t pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < costs.size(); ++i) {
            const Setting* setting = i < settings.size() ? &settings[i] : nullptr;
            double nanoseconds = 0.0;
            if (!cost(256, context.Scaled(2048), setting, &nanoseconds)) {
                return context.Fail(failure);
            }
            // Pass 0 sets each cost; later passes keep the least.
            costs[i] = pass == 0 ? nanoseconds : std::min(costs[i], nanoseconds);
        }
    }
    auto name = [&](std::size_t i) {
        if (i == settings.size()) return std::string("every input at its default");
        const Setting& setting = settings[i];
        return "input pin " + std::to_string(setting.pin) + " \"" +
               context.roles()[setting.pin].name + "\" at " + setting.text;
    };
    // On ties, max_element and min_element return the first such index.
    const auto dearest =
        static_cast<std::size_t>(std::max_element(costs.begin(), costs.end()) - costs.begin());
    const auto cheapest =
        static_cast<std::size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    // 0.1 × 1e9 / 48000 ≈ 2083 ns per sample.
    const double budget = kBudgetShare * 1e9 / rate;
    // A zero cheapest cost gives ratio 0, so the ratio warning cannot fire then.
    const double ratio = costs[cheapest] > 0.0 ? costs[dearest] / costs[cheapest] : 0.0;
    text << "; over " << costs.size() << " settings in blocks of 256 the dearest is "
         << name(dearest) << ", " << costs[dearest] << " ns per sample (" << ratio
         << " times the cheapest, " << name(cheapest) << ")";
    // The ratio is checked before the budget, and at most one warning is returned.
    if (ratio > kMostRatio) {
        std::ostringstream warning;
        warning.precision(3);
        warning << name(dearest) << " costs " << costs[dearest] << " ns per sample, " << ratio
                << " times " << name(cheapest) << " (" << costs[cheapest] << " ns): more than "
                << kMostRatio << " times, a setting a user cannot afford";
        return context.Warn(warning.str());
    }
    if (costs[dearest] > budget) {
        std::ostringstream warning;
        warning.precision(3);
        warning << name(dearest) << " costs " << costs[dearest] << " ns per sample, more than "
                << "the budget of " << budget << " ns (a tenth of a sample's time at "
                << rate / 1000.0f << " kHz)";
        return context.Warn(warning.str());
    }
    return context.Pass(text.str());
}

}  // namespace

// Registers the three real-time checks in this order.
void AddRealtimeChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"realtime-safety",
         "Inside every process call and every event handler, through random block sizes, events, "
         "streaming and idle phases, the module allocates and releases no memory, takes no lock "
         "and neither sleeps nor waits. The one exception is the generation-1 frame releasing "
         "each event it has carried out. Counted by interposing the allocator, operator new and "
         "delete, the pthread locks and the sleep calls in the validating program; on Windows by "
         "pointing the plug-in DLL's imports of the C runtime's allocator, the heap, global, "
         "local and virtual memory calls, critical sections, SRW locks, waits and sleeps at "
         "counting versions while the check runs. Skipped where that cannot work (sanitizer "
         "builds).",
         &CheckSafety});
    checks.push_back(
        {"realtime-fp-environment",
         "The module leaves the calling thread's floating-point control (rounding, "
         "flush-to-zero, denormals-are-zero, exception masks) as each process call found it, "
         "whichever of the settings hosts commonly use the thread had. A module that changes "
         "it gets a warning: the rest of the host's audio thread then runs under the module's "
         "setting.",
         &CheckFloatingPointState});
    checks.push_back(
        {"realtime-cpu-cost",
         "The time the module's entries take per sample while the main input streams noise at "
         "48 kHz, in blocks of 1024, 64 and 1 samples, reported; then in blocks of 256 with "
         "every input at its default and with each list choice, switch state and end of a "
         "declared range alone (the least of three runs each). The dearest setting is "
         "reported; a warning when it costs more than 100 times the cheapest, or more than "
         "a tenth of a sample's time at 48 kHz (2083 ns: ten such modules fill one core).",
         &CheckCost});
}

}  // namespace validate
