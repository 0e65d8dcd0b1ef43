// Checks that a setting changed on a running instance takes effect: after
// it settles, the instance gives what a fresh one opened with that setting
// from the start gives, with the same input. A module that reads a setting
// once (at open, or at its first block) keeps the old one to the end.
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"
#include "validate/Setting.h"

namespace validate {
namespace {

using RigPointer = std::unique_ptr<Rig>;

// Nearly equal, within 1e-4 plus a thousandth of `to`'s peak; else the
// first sample that differs goes to `at`.
bool Near(const float* from, const float* to, std::int32_t frames, std::int32_t* at) {
    float peak = 0.0f;
    for (std::int32_t n = 0; n < frames; ++n) {
        if (IsFinite(to[n])) peak = std::max(peak, std::fabs(to[n]));
    }
    const float tolerance = 1e-4f + 1e-3f * peak;
    for (std::int32_t n = 0; n < frames; ++n) {
        if (SameBits(from[n], to[n]) || std::fabs(from[n] - to[n]) <= tolerance) continue;
        if (at != nullptr) *at = n;
        return false;
    }
    return true;
}

// Whether every audio output of the two rigs' last blocks is nearly equal.
bool SameOutputs(const host::PinModel& roles, const Rig& a, const Rig& b) {
    for (const std::int32_t pin : roles.audioOutputs()) {
        if (!Near(a.Output(pin), b.Output(pin), a.LastFrames(), nullptr)) return false;
    }
    return true;
}

// A rig made with `options` and started as a host starts a module: every
// value pin told its default, every signal input streaming its own noise
// (drawn from `inputSeed`, so rigs given the same seed see the same input).
// False when the module could not be created.
bool StartFed(CheckContext& context, const RigOptions& options, std::uint64_t inputSeed,
              RigPointer& rig) {
    const host::PinModel& roles = context.roles();
    rig = Rig::Create(context, options);
    if (rig == nullptr) return false;
    rig->Start();
    for (const std::int32_t pin : roles.inputs()) {
        if (!roles[pin].audio()) {
            rig->SendPinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, roles[pin].defaultWord,
                               rig->Clock());
        }
    }
    for (const std::int32_t pin : SignalInputs(roles)) {
        StreamInput({rig.get()},
                    pin, Signal::Noise(0.25f, inputSeed + static_cast<std::uint64_t>(pin)));
    }
    return true;
}

// Whole blocks until the rig's clock reaches `until`.
bool RunUntil(CheckContext& context, Rig& rig, std::uint32_t until, std::string* failure) {
    while (rig.Clock() < until) {
        context.NextStep();
        const auto left = static_cast<std::int32_t>(until - rig.Clock());
        if (!rig.Process(0, std::min(left, rig.options().blockSize), failure)) return false;
    }
    return true;
}

CheckResult CheckTakeEffect(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    const std::vector<Setting> settings = AllSettingValues(roles, RangePoints::Inside);
    if (settings.empty()) return context.Skip("the module has no setting input");
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    std::string failure;
    for (std::int32_t round = 0; round < 1 + context.strictness() / 5; ++round) {
        // By pin: whether a value made a difference to an instance given it
        // just after open.
        std::vector<bool> effective(static_cast<std::size_t>(roles.count()), false);
        RigOptions options;
        options.sampleRate = random.Pick(std::vector<float>{44100.0f, 48000.0f, 96000.0f});
        options.blockSize = random.Pick(std::vector<std::int32_t>{64, 256, 1024});
        options.bufferFrames = options.blockSize;
        // A tenth of a second, and at least 8192 samples, to settle, in
        // whole blocks so every instance ends on the same block.
        const auto block = static_cast<std::uint32_t>(options.blockSize);
        const auto wanted =
            static_cast<std::uint32_t>(std::max(8192.0f, 0.1f * options.sampleRate));
        const std::uint32_t settle = (wanted + block - 1) / block * block;
        const std::uint64_t inputSeed = random.Next64();
        auto started = [&](RigPointer& rig) {
            return StartFed(context, options, inputSeed, rig);
        };
        // What the last block gives with every input left at its default.
        RigPointer kept;
        if (!started(kept)) return context.Fail("the module could not be created");
        if (!RunUntil(context, *kept, kept->Clock() + 2 * settle, &failure)) {
            return context.Fail(failure);
        }
        for (const Setting& setting : settings) {
            RigPointer changed;
            RigPointer fresh;
            if (!started(changed) || !started(fresh)) {
                return context.Fail("the module could not be created");
            }
            Apply(*fresh, setting, fresh->Clock());
            if (!RunUntil(context, *changed, changed->Clock() + settle, &failure)) {
                return context.Fail(failure);
            }
            Apply(*changed, setting, changed->Clock());
            const std::uint32_t end = changed->Clock() + settle;
            if (!RunUntil(context, *changed, end, &failure) ||
                !RunUntil(context, *fresh, end, &failure)) {
                return context.Fail(failure);
            }
            // All three have just processed the same last block with the
            // same input; only the setting's history differs. A filter's
            // memory of it fades, so nearly equal is equal; one whose memory
            // never fades (a filter at the edge of stability) may differ
            // from the fresh one, but not still give the old value's output.
            for (const std::int32_t pin : roles.audioOutputs()) {
                const float* a = changed->Output(pin);
                const float* b = fresh->Output(pin);
                const float* c = kept->Output(pin);
                const std::int32_t frames = fresh->LastFrames();
                std::int32_t first = 0;
                if (!Near(b, c, frames, nullptr)) effective[static_cast<std::size_t>(setting.pin)] = true;
                if (Near(a, b, frames, &first) || !Near(a, c, frames, nullptr)) continue;
                std::ostringstream text;
                text << "input pin " << setting.pin << " \"" << roles[setting.pin].name
                     << "\" set to " << setting.text << " on a running instance at "
                     << SampleText(options.sampleRate) << " Hz: " << settle
                     << " samples later output pin " << pin << " \"" << roles[pin].name
                     << "\" gave " << SampleText(a[first]) << " at clock "
                     << end - static_cast<std::uint32_t>(frames - first)
                     << " where an instance opened with that value gave " << SampleText(b[first])
                     << " and one left at the old value " << SampleText(c[first])
                     << ", same input: the change did not take effect";
                return context.Fail(text.str());
            }
        }
        if (round > 0) continue;
        // A pin none of whose values changed an instance given it after
        // open: the module may read it only at open, where it still holds
        // its default. Unless another input's value lets it show (a
        // coefficient that counts only for one filter type), it never
        // takes effect for a host, which gives every setting after open.
        for (const std::int32_t pin : roles.inputs()) {
            std::vector<Setting> values;
            for (const Setting& setting : settings) {
                if (setting.pin == pin) values.push_back(setting);
            }
            if (values.empty() || effective[static_cast<std::size_t>(pin)]) continue;
            // Other inputs' values that may let it show: each alone, then
            // each list or switch value with each value of a third input (a
            // feedback coefficient shows only under the custom filter type
            // with a feed-forward one set).
            std::vector<std::vector<const Setting*>> contexts;
            for (const Setting& other : settings) {
                if (other.pin != pin) contexts.push_back({&other});
            }
            for (const Setting& mode : settings) {
                if (mode.pin == pin || mode.audio) continue;
                for (const Setting& other : settings) {
                    if (other.pin != pin && other.pin != mode.pin) {
                        contexts.push_back({&mode, &other});
                    }
                }
            }
            bool shows = false;
            for (std::size_t k = 0; k < contexts.size() && !shows; ++k) {
                const std::vector<const Setting*>& others = contexts[k];
                RigPointer base;
                if (!started(base)) return context.Fail("the module could not be created");
                for (const Setting* other : others) Apply(*base, *other, base->Clock());
                const std::uint32_t end = base->Clock() + settle;
                if (!RunUntil(context, *base, end, &failure)) return context.Fail(failure);
                for (const Setting& value : values) {
                    RigPointer both;
                    if (!started(both)) return context.Fail("the module could not be created");
                    for (const Setting* other : others) Apply(*both, *other, both->Clock());
                    Apply(*both, value, both->Clock());
                    if (!RunUntil(context, *both, end, &failure)) return context.Fail(failure);
                    if (!SameOutputs(roles, *both, *base)) {
                        shows = true;
                        break;
                    }
                }
            }
            if (shows) continue;
            std::ostringstream text;
            text << "input pin " << pin << " \"" << roles[pin].name << "\": none of its values (";
            for (std::size_t k = 0; k < values.size(); ++k) {
                text << (k > 0 ? ", " : "") << values[k].text;
            }
            text << ") changed the output of an instance given it right after open, at "
                 << SampleText(options.sampleRate)
                 << " Hz with noise on the signal inputs, alone or with any other input changed: "
                    "read only at open, where it still holds its default (a host gives every "
                    "setting after open, as a pin change), it never takes effect";
            return context.Fail(text.str());
        }
    }
    return context.Pass(std::to_string(settings.size()) + " values of the setting inputs");
}

// A running instance moved to another rate gives what one opened at that
// rate gives, or at least no longer what one left at the old rate gives.
CheckResult CheckSampleRate(CheckContext& context) {
    Random& random = context.random();
    const host::PinModel& roles = context.roles();
    if (roles.audioOutputs().empty()) return context.Skip("the module has no audio output");
    std::string failure;
    std::vector<float> rates = {22050.0f, 44100.0f, 48000.0f, 96000.0f};
    for (std::int32_t round = 0; round < 1 + context.strictness() / 5; ++round) {
        const float from = random.Pick(rates);
        float to = from;
        while (to == from) to = random.Pick(rates);
        const std::int32_t blockSize = random.Pick(std::vector<std::int32_t>{64, 256, 1024});
        const auto block = static_cast<std::uint32_t>(blockSize);
        const auto wanted =
            static_cast<std::uint32_t>(std::max(8192.0f, 0.1f * std::max(from, to)));
        const std::uint32_t settle = (wanted + block - 1) / block * block;
        const std::uint64_t inputSeed = random.Next64();
        auto started = [&](RigPointer& rig, float rate) {
            RigOptions options;
            options.sampleRate = rate;
            options.blockSize = blockSize;
            return StartFed(context, options, inputSeed, rig);
        };
        RigPointer moved;
        RigPointer fresh;
        RigPointer kept;
        if (!started(moved, from)) return context.Fail("the module could not be created");
        if (!RunUntil(context, *moved, settle, &failure)) return context.Fail(failure);
        moved->instance().SetSampleRate(to);
        const std::uint32_t end = 2 * settle;
        if (!RunUntil(context, *moved, end, &failure)) return context.Fail(failure);
        if (!started(fresh, to) || !started(kept, from)) {
            return context.Fail("the module could not be created");
        }
        if (!RunUntil(context, *fresh, end, &failure) || !RunUntil(context, *kept, end, &failure)) {
            return context.Fail(failure);
        }
        for (const std::int32_t pin : roles.audioOutputs()) {
            const float* a = moved->Output(pin);
            const float* b = fresh->Output(pin);
            const float* c = kept->Output(pin);
            const std::int32_t frames = moved->LastFrames();
            std::int32_t first = 0;
            if (Near(a, b, frames, &first) || !Near(a, c, frames, nullptr)) continue;
            std::ostringstream text;
            text << "SEMOD_SET_SAMPLE_RATE moved a running instance from " << SampleText(from)
                 << " to " << SampleText(to) << " Hz: " << settle << " samples later output pin "
                 << pin << " \"" << roles[pin].name << "\" gave " << SampleText(a[first])
                 << " at clock " << end - static_cast<std::uint32_t>(frames - first)
                 << " where an instance opened at " << SampleText(to) << " Hz gave "
                 << SampleText(b[first]) << " and one left at " << SampleText(from) << " Hz "
                 << SampleText(c[first])
                 << ", same input: the module still runs at the rate it was opened with";
            return context.Fail(text.str());
        }
    }
    return context.Pass();
}

}  // namespace

void AddSettingChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"settings-take-effect",
         "Each input that is not a signal (a list's every choice, a switch's other state, an "
         "integer's range ends, a held audio value a quarter into its range from either end, or "
         "2.5 V either side of its default) is changed on a running instance with noise on the "
         "signal inputs, every value pin first told its default; a tenth of a second later (at "
         "least 8192 samples) its output equals, within 1e-4 plus a thousandth of the peak, that "
         "of a fresh instance given the new value right after open, with the same input; or, "
         "where it does not (a filter that never forgets), at least no longer equals that of an "
         "instance left at the old value. Else it fails, naming the pin and the value. A pin "
         "none of whose values changes the fresh instance, alone or beside a value of one other "
         "input (or of a list or switch and one more), fails too: a module that reads it only at "
         "open sees its default there, since hosts give every setting after open.",
         &CheckTakeEffect});
    checks.push_back(
        {"settings-sample-rate",
         "A running instance, with noise on its signal inputs, is moved to another sample rate "
         "(SEMOD_SET_SAMPLE_RATE after open); a tenth of a second later (at least 8192 samples) "
         "its output equals, within the tolerance of settings-take-effect, that of an instance "
         "opened at the new rate, or at least no longer equals that of one left at the old "
         "rate. Else the module still runs at the rate it was opened with.",
         &CheckSampleRate});
}

}  // namespace validate
