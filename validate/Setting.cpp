/*
 * Lists the non-default values each input can be set to and gives them to a rig. SettingValues
 * branches on audio versus value kind. Its word helper drops any word equal to the pin's default,
 * so a list may yield one entry fewer than it has choices. AllSettingValues concatenates the lists
 * pin by pin, and Apply turns one entry into a pin change (plus a constant signal for audio
 * inputs).
 */
#include "validate/Setting.h"

#include <sstream>
#include <utility>

#include "se_sdk/PinCodes.h"
#include "validate/Rig.h"
#include "validate/Signal.h"

namespace validate {
namespace {

std::string VoltsText(float sample) {
    std::ostringstream text;
    // Multiplies the sample by 10 and appends " V", so 0.75 reads "7.5 V".
    text << 10.0f * sample << " V";
    return text.str();
}

}  // namespace

std::vector<Setting> SettingValues(const host::Pin& role, std::int32_t pin, RangePoints points) {
    std::vector<Setting> values;
    auto word = [&](std::int32_t value, std::string text) {
        if (value == role.defaultWord) return;
        Setting setting;
        setting.pin = pin;
        setting.word = value;
        setting.text = std::move(text);
        values.push_back(setting);
    };
    if (role.audio()) {
        // Without a stated range, the two points lie 0.25 either side of the default sample.
        float low = role.DefaultSample() - 0.25f;
        float high = role.DefaultSample() + 0.25f;
        if (role.range) {
            // For Inside, both ends move a quarter of the width inward: a 0..10 V range gives 2.5
            // V and 7.5 V before conversion. For Ends the offset is 0.
            const double in =
                points == RangePoints::Inside ? 0.25 * (role.range->high - role.range->low) : 0.0;
            low = host::VoltsToSample(role.range->low + in);
            high = host::VoltsToSample(role.range->high - in);
        }
        for (const float sample : {low, high}) {
            // A point exactly equal to the default is left out, so an audio input yields zero, one
            // or two settings.
            if (sample == role.DefaultSample()) continue;
            Setting setting;
            setting.pin = pin;
            setting.audio = true;
            setting.sample = sample;
            setting.text = VoltsText(sample);
            values.push_back(setting);
        }
        return values;
    }
    switch (role.kind) {
        case host::ValueKind::List:
            for (const host::Choice& choice : role.choices) {
                word(choice.value,
                     "\"" + choice.text + "\" (" + std::to_string(choice.value) + ")");
            }
            break;
        case host::ValueKind::Switch:
            // The other state: 0 ("off") when the default is non-zero, else 1 ("on").
            word(role.defaultWord != 0 ? 0 : 1, role.defaultWord != 0 ? "off" : "on");
            break;
        case host::ValueKind::Integer:
            if (role.wordRange) {
                word(role.wordRange->low, std::to_string(role.wordRange->low));
                // Each end is dropped only if it equals the default; equal low and high ends give
                // two identical entries.
                word(role.wordRange->high, std::to_string(role.wordRange->high));
            } else {
                word(role.defaultWord + 1, std::to_string(role.defaultWord + 1));
            }
            break;
        // Other kinds yield no settings.
        default:
            break;
    }
    return values;
}

void Apply(Rig& rig, const Setting& setting, std::uint32_t at) {
    if (setting.audio) {
        // An audio setting is a static status followed by a constant signal, both from `at`.
        rig.SendPinChange(setting.pin, se_sdk::PIN_STATUS_STATIC, 0, at);
        rig.SetSignal(setting.pin, Signal::Constant(setting.sample), at);
    } else {
        rig.SendPinChange(setting.pin, se_sdk::PIN_STATUS_ONE_CHANGE, setting.word, at);
    }
}

std::vector<Setting> AllSettingValues(const host::PinModel& roles, RangePoints points) {
    std::vector<Setting> settings;
    for (const std::int32_t pin : roles.inputs()) {
        // Main inputs are skipped whatever their type; other inputs are walked in the order
        // inputs() returns them.
        if (roles[pin].role == host::PinRole::MainInput) continue;
        const std::vector<Setting> values = SettingValues(roles[pin], pin, points);
        settings.insert(settings.end(), values.begin(), values.end());
    }
    return settings;
}

}  // namespace validate
