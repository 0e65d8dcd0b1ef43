// A module's profile: what hosts need to know of a module that its binary
// description cannot say, written by the module's developer as a small JSON
// file beside the module's code: the texts of the Windows version resource,
// the plug-in class, which audio inputs carry signals, how each audio-rate
// control is offered (unit, scale, range), pins a host holds at one value,
// and presets. The build copies it beside the module's library as
// "<library without extension>.profile", where hosts find it.
//
// A developer's file holds one profile (a JSON object). The file beside a
// library of several modules holds one per module (an array of objects);
// each is matched to its module by "module", the module's identifier as its
// description gives it (trimmed).
//
// Read in two steps: ParseProfiles checks the text alone (JSON, known keys,
// types, values in their domain), CheckProfile checks a profile against the
// pins of the module it names. Nothing is ignored: each error is a
// ProfileError that names the file and the key, as
// "Thing.profile: controls[2].unit: ...".
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/PinModel.h"

namespace host {

class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a control's value reads.
enum class Unit : std::int32_t {
    None,     // "none": a number without a unit (a coefficient)
    Volts,    // "V": the pin's own volts (a sample of 1.0 is 10 V); the default
    Hertz,    // "Hz": the pin's volts read as hertz
    Octaves,  // "oct": the pin's volts read as octaves
};

// How a host offers an audio-rate control.
struct ControlProfile {
    std::string pin;  // as the module names it, trimmed
    Unit unit = Unit::Volts;
    bool logarithmic = false;        // "scale": "log" (else "linear")
    std::optional<VoltRange> range;  // what a host offers, low < high; absent: the pin's own
};

// A pin a host holds at one value, offering no control for it: a list's
// choice (by its text, or by its value as a number), a switch's 0 or 1, an
// integer.
struct HeldPin {
    std::string pin;
    std::optional<std::string> choice;  // a list choice's text
    double number = 0.0;                // when no choice text is given
};

struct PresetValue {
    std::string pin;
    double value = 0.0;  // volts for audio pins, a list choice's value, a switch's 0/1, an integer
};

struct Preset {
    std::string symbol;  // letters, digits and '-', unique within the profile
    std::string label;
    std::vector<PresetValue> values;  // pins not named keep their defaults
};

// The texts of the Windows DLL's version resource.
struct VersionTexts {
    std::string name, maker, version, description, rights;  // version: "MAJOR.MINOR[.PATCH]"
    // The library's product name where it is not the module's (a library of
    // several modules named after itself); empty: `name`.
    std::string product;
};

// The picture a workstation may draw of the module in its mixer strip,
// measured through the module at the controls in force.
enum class Display : std::int32_t {
    None,      // no picture (no "display" key)
    Response,  // "response": the magnitude over the audible band
    Transfer,  // "transfer": output level against input level
};

struct Profile {
    std::string file;    // where it was read, for messages
    std::string module;  // the module's identifier, trimmed
    std::optional<VersionTexts> version;
    std::string pluginClass;  // a class of the LV2 core vocabulary; empty: plain "Plugin"
    Display display = Display::None;
    // The audio inputs that carry signals; absent: the first audio input.
    std::optional<std::vector<std::string>> signals;
    std::vector<ControlProfile> controls;
    std::vector<HeldPin> held;
    std::vector<Preset> presets;

    const ControlProfile* ControlOf(const std::string& pin) const;  // null when not named
    const HeldPin* HeldOf(const std::string& pin) const;            // null when not held
};

// The profiles in `text`, one object or an array of them, read from `file`
// (which names them in messages). Throws ProfileError.
std::vector<Profile> ParseProfiles(const std::string& text, const std::string& file);
// The profiles in the file at `path`. Throws ProfileError, also when the
// file cannot be read.
std::vector<Profile> ReadProfiles(const std::string& path);
// The profiles of the library at `libraryPath`, from
// "<library without extension>.profile" beside it; none when there is no
// such file. Throws ProfileError when it cannot be read or is malformed.
std::vector<Profile> ProfileBeside(const std::string& libraryPath);

// Checks `profile` against its module's `pins` (as the module describes them,
// before ApplySignals): every pin it names exists (by its shown name, naming
// one pin only) and is of a kind the key allows; signals are audio inputs;
// controls are audio inputs that carry no signal; held pins are list, switch
// or integer inputs and their values among those the pin takes; preset values
// are ones the pin takes (volts within the control's offered range), for
// pins a host offers a control for. Throws ProfileError.
void CheckProfile(const Profile& profile, const PinModel& pins);

// Checks that every profile names one of `moduleIds` (a library's modules,
// by index) and no module has two; throws ProfileError naming the
// identifier. Then: the profile of each module, by index (null: none).
std::vector<const Profile*> MatchProfiles(const std::vector<Profile>& profiles,
                                          const std::vector<std::string>& moduleIds);

// The value word a held pin is held at (`pin` its pin, checked by CheckProfile).
std::int32_t HeldWord(const HeldPin& held, const Pin& pin);

}  // namespace host
