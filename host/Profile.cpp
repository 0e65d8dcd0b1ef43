/*
 * Reads module profiles from JSON and checks them against a module's pins: which audio inputs
 * carry signals, how controls are shown, which value pins the host holds and which presets exist.
 * ParseJson refuses duplicate keys; ReadProfile and its helpers check each value's shape and throw
 * ProfileError naming the file and the key path of the first bad value. CheckProfile then resolves
 * every pin name to exactly one shown pin and checks each use suits that pin; MatchProfiles pairs
 * profiles with a library's module ids, and HeldWord turns a held pin into its value word.
 */
#include "host/Profile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/Text.h"

namespace host {
namespace {

using Json = nlohmann::json;

// Where in a file a value sits, for messages: "controls[2].unit".
class Key {
public:
    // Keys are chained from a parent, so a message carries the whole path: the file's key, then
    // "controls", then index 2, then "unit" reads "controls[2].unit".
    explicit Key(const std::string& file) : m_file(file) {}
    // A name at the top level has no leading dot; deeper names are joined with '.'.
    Key(const Key& parent, const std::string& name)
        : m_file(parent.m_file),
          m_path(parent.m_path.empty() ? name : parent.m_path + "." + name) {}
    Key(const Key& parent, std::size_t index)
        : m_file(parent.m_file), m_path(parent.m_path + "[" + std::to_string(index) + "]") {}
    // A member named by the module's text (a pin's name), quoted.
    static Key Named(const Key& parent, const std::string& name) {
        Key key(parent);
        // Quoted brackets keep a pin name holding dots or blanks readable as one member, as in
        // held["Cut off"].
        key.m_path += "[\"" + name + "\"]";
        return key;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        // Without a path the message is only "file: what"; Fail always throws, so no code after a
        // failed check runs.
        throw ProfileError(m_file + ": " + (m_path.empty() ? "" : m_path + ": ") + what);
    }

private:
    std::string m_file, m_path;
};

void ExpectType(const Json& value, Json::value_t type, const char* what, const Key& key) {
    // number_float stands for any JSON number here, so an integer such as 3 passes where a number
    // is asked for.
    const bool number = type == Json::value_t::number_float;
    if (number ? !value.is_number() : value.type() != type) {
        key.Fail(std::string("must be ") + what + ", not " + value.type_name());
    }
}

std::string Text(const Json& value, const Key& key) {
    ExpectType(value, Json::value_t::string, "a string", key);
    return value.get<std::string>();
}

// A text that names something: not empty after trimming.
std::string Name(const Json& value, const Key& key) {
    // Trimmed before the empty check, so a text of blanks fails as empty.
    std::string name = Trim(Text(value, key));
    if (name.empty()) key.Fail("must not be empty");
    return name;
}

double Number(const Json& value, const Key& key) {
    ExpectType(value, Json::value_t::number_float, "a number", key);
    return value.get<double>();
}

// The members of an object, each known by `keys`; `required` ones present.
void ExpectMembers(const Json& object, const Key& key, std::initializer_list<const char*> keys,
                   std::initializer_list<const char*> required = {}) {
    ExpectType(object, Json::value_t::object, "an object", key);
    for (const auto& member : object.items()) {
        bool known = false;
        for (const char* k : keys) known = known || member.key() == k;
        if (!known) {
            std::string list;
            // An unknown key fails with every known key listed, as in "is no key of this object
            // (known: pin, unit, scale, range)".
            for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
            Key(key, member.key()).Fail("is no key of this object (known: " + list + ")");
        }
    }
    // Required keys are checked only after every present key is known, so a misspelt key is
    // reported as unknown rather than the real one as missing.
    for (const char* k : required) {
        if (!object.contains(k)) Key(key, k).Fail("is missing");
    }
}

// "MAJOR.MINOR[.PATCH]", each whole and decimal.
bool IsVersion(const std::string& text) {
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() < 2 || parts.size() > 3) return false;
    for (const std::string& part : parts) {
        // Each part is one to five decimal digits, so "1.2b" and "1.123456" fail.
        if (part.empty() || part.size() > 5) return false;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

VersionTexts ReadVersion(const Json& value, const Key& key) {
    // Every text is required except product.
    ExpectMembers(value, key, {"name", "maker", "version", "description", "rights", "product"},
                  {"name", "maker", "version", "description", "rights"});
    VersionTexts texts;
    texts.name = Name(value["name"], Key(key, "name"));
    texts.maker = Name(value["maker"], Key(key, "maker"));
    // Read through Name, so the version is trimmed before its form is checked and " 1.0 " passes
    // as "1.0".
    texts.version = Name(value["version"], Key(key, "version"));
    if (!IsVersion(texts.version)) {
        Key(key, "version").Fail("\"" + texts.version + "\" is not MAJOR.MINOR[.PATCH]");
    }
    texts.description = Name(value["description"], Key(key, "description"));
    texts.rights = Name(value["rights"], Key(key, "rights"));
    if (value.contains("product")) texts.product = Name(value["product"], Key(key, "product"));
    return texts;
}

// A word of letters and digits, as a class of the core vocabulary is named.
std::string ReadClass(const Json& value, const Key& key) {
    const std::string name = Name(value, key);
    for (char c : name) {
        // Only ASCII letters and digits count, so "Filter-Plugin" or a name with a blank fails.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9')) {
            key.Fail("\"" + name + "\" is no class name (letters and digits, as \"FilterPlugin\")");
        }
    }
    return name;
}

Display ReadDisplay(const Json& value, const Key& key) {
    const std::string display = Text(value, key);
    if (display == "response") return Display::Response;
    if (display == "transfer") return Display::Transfer;
    // Fail never returns, so no value needs returning after it.
    key.Fail("\"" + display + "\" is not one of \"response\", \"transfer\"");
}

std::vector<std::string> ReadSignals(const Json& value, const Key& key) {
    ExpectType(value, Json::value_t::array, "an array of pin names", key);
    std::vector<std::string> signals;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string pin = Name(value[i], Key(key, i));
        // Names are compared after trimming, so " Left" and "Left" count as the same pin twice.
        for (const std::string& other : signals) {
            if (other == pin) Key(key, i).Fail("names \"" + pin + "\" twice");
        }
        signals.push_back(pin);
    }
    return signals;
}

ControlProfile ReadControl(const Json& value, const Key& key) {
    // Only pin is required; a control without unit, scale or range keeps ControlProfile's own
    // defaults for them.
    ExpectMembers(value, key, {"pin", "unit", "scale", "range"}, {"pin"});
    ControlProfile control;
    control.pin = Name(value["pin"], Key(key, "pin"));
    if (value.contains("unit")) {
        const Key unitKey(key, "unit");
        const std::string unit = Text(value["unit"], unitKey);
        if (unit == "none") {
            control.unit = Unit::None;
        } else if (unit == "V") {
            control.unit = Unit::Volts;
        } else if (unit == "Hz") {
            control.unit = Unit::Hertz;
        } else if (unit == "oct") {
            control.unit = Unit::Octaves;
        } else {
            unitKey.Fail("\"" + unit + "\" is not one of \"none\", \"V\", \"Hz\", \"oct\"");
        }
    }
    // The scale is read before the range because the range check depends on whether the scale is
    // logarithmic.
    if (value.contains("scale")) {
        const Key scaleKey(key, "scale");
        const std::string scale = Text(value["scale"], scaleKey);
        if (scale != "linear" && scale != "log") {
            scaleKey.Fail("\"" + scale + "\" is not one of \"linear\", \"log\"");
        }
        control.logarithmic = scale == "log";
    }
    if (value.contains("range")) {
        const Key rangeKey(key, "range");
        const Json& range = value["range"];
        // The range must be an array of exactly two numbers, given low first.
        if (!range.is_array() || range.size() != 2) rangeKey.Fail("must be [low, high]");
        const double low = Number(range[0], Key(rangeKey, 0));
        const double high = Number(range[1], Key(rangeKey, 1));
        // Equal ends fail too: [1, 1] is refused, as is [10, 0].
        if (!(low < high)) rangeKey.Fail("its low end must be below its high end");
        // A logarithmic range needs a low end above 0: [0, 10] fails, [0.1, 10] passes.
        if (control.logarithmic && !(low > 0.0)) {
            rangeKey.Fail("a logarithmic scale needs a range above 0");
        }
        control.range = VoltRange{low, high};
    }
    return control;
}

std::vector<HeldPin> ReadHeld(const Json& value, const Key& key) {
    ExpectType(value, Json::value_t::object, "an object of pin names and values", key);
    std::vector<HeldPin> held;
    for (const auto& member : value.items()) {
        // The message key keeps the member's text as written, while the pin name is trimmed for
        // matching.
        const Key memberKey = Key::Named(key, member.key());
        HeldPin pin;
        pin.pin = Trim(member.key());
        if (pin.pin.empty()) memberKey.Fail("names no pin");
        // A string holds a list pin at a choice's text, a number holds it at a value word;
        // whichever of choice and number is set tells CheckProfile and HeldWord how to read the
        // pin.
        if (member.value().is_string()) {
            pin.choice = Trim(member.value().get<std::string>());
        } else if (member.value().is_number()) {
            pin.number = member.value().get<double>();
        } else {
            memberKey.Fail(std::string("must be a choice's text or a number, not ") +
                           member.value().type_name());
        }
        held.push_back(pin);
    }
    return held;
}

// A URI fragment: letters, digits and '-'.
bool IsSymbol(const std::string& text) {
    // An empty symbol is refused, as is any other character than a letter, digit or '-'.
    if (text.empty()) return false;
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return true;
}

Preset ReadPreset(const Json& value, const Key& key) {
    // All three members are required.
    ExpectMembers(value, key, {"symbol", "label", "values"}, {"symbol", "label", "values"});
    Preset preset;
    // Read with Text rather than Name, so the symbol is not trimmed and a blank around it fails
    // IsSymbol.
    preset.symbol = Text(value["symbol"], Key(key, "symbol"));
    if (!IsSymbol(preset.symbol)) {
        Key(key, "symbol").Fail("\"" + preset.symbol + "\" is not made of letters, digits and '-'");
    }
    preset.label = Name(value["label"], Key(key, "label"));
    const Key valuesKey(key, "values");
    ExpectType(value["values"], Json::value_t::object, "an object of pin names and values",
               valuesKey);
    for (const auto& member : value["values"].items()) {
        const Key memberKey = Key::Named(valuesKey, member.key());
        const std::string pin = Trim(member.key());
        if (pin.empty()) memberKey.Fail("names no pin");
        // Preset values are numbers only: volts for an audio input, value words for a list, switch
        // or integer pin.
        preset.values.push_back({pin, Number(member.value(), memberKey)});
    }
    return preset;
}

Profile ReadProfile(const Json& value, const Key& key, const std::string& file) {
    // Only module is required; every other member is read only when present.
    ExpectMembers(value, key,
                  {"module", "version", "class", "display", "signals", "controls", "held",
                   "presets"},
                  {"module"});
    Profile profile;
    profile.file = file;
    profile.module = Name(value["module"], Key(key, "module"));
    if (value.contains("version")) {
        // The braces build Key(key, "version"), the path for any message about this member.
        profile.version = ReadVersion(value["version"], {key, "version"});
    }
    if (value.contains("class")) profile.pluginClass = ReadClass(value["class"], {key, "class"});
    if (value.contains("display")) profile.display = ReadDisplay(value["display"], {key, "display"});
    if (value.contains("signals")) {
        profile.signals = ReadSignals(value["signals"], {key, "signals"});
    }
    if (value.contains("controls")) {
        const Key controlsKey(key, "controls");
        const Json& controls = value["controls"];
        ExpectType(controls, Json::value_t::array, "an array", controlsKey);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            ControlProfile control = ReadControl(controls[i], Key(controlsKey, i));
            // ControlOf searches only the controls pushed so far, so a second control for one pin
            // is refused at the later one.
            if (profile.ControlOf(control.pin) != nullptr) {
                Key(Key(controlsKey, i), "pin")
                    .Fail("\"" + control.pin + "\" has a control already");
            }
            profile.controls.push_back(control);
        }
    }
    if (value.contains("held")) profile.held = ReadHeld(value["held"], {key, "held"});
    if (value.contains("presets")) {
        const Key presetsKey(key, "presets");
        const Json& presets = value["presets"];
        ExpectType(presets, Json::value_t::array, "an array", presetsKey);
        for (std::size_t i = 0; i < presets.size(); ++i) {
            Preset preset = ReadPreset(presets[i], Key(presetsKey, i));
            // Symbols must be unique within one profile; the later duplicate is the one reported.
            for (const Preset& other : profile.presets) {
                if (other.symbol == preset.symbol) {
                    Key(Key(presetsKey, i), "symbol").Fail("\"" + preset.symbol + "\" is taken");
                }
            }
            profile.presets.push_back(preset);
        }
    }
    return profile;
}

// Parses JSON, refusing an object that names one key twice (which the
// library would quietly read as the last).
Json ParseJson(const std::string& text, const std::string& file) {
    // One key set per open object, kept as a stack, so nested objects keep their own keys and an
    // inner "pin" does not clash with an outer one.
    std::vector<std::set<std::string>> keys;
    const auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()) {
            const std::string key = parsed.get<std::string>();
            if (!keys.back().insert(key).second) {
                throw ProfileError(file + ": the key \"" + key + "\" is given twice in one object");
            }
        }
        // Returning true keeps every parsed value: the callback only watches for repeated keys.
        return true;
    };
    try {
        return Json::parse(text, callback);
    } catch (const Json::parse_error& error) {
        // The library's text names its own exception class first; the byte
        // and what was expected follow the last ": ".
        const std::string what = error.what();
        // The message is cut to start at "parse error", so "file: not JSON: parse error ..."
        // follows; a text without that phrase is kept whole.
        const auto at = what.find("parse error");
        throw ProfileError(file +
                           ": not JSON: " + (at == std::string::npos ? what : what.substr(at)));
    }
}

// The pin shown as `name` in `pins`; fails at `key` when none is, or more
// than one.
const Pin& PinNamed(const PinModel& pins, const std::string& name, const Key& key) {
    // Scans every pin, so a name shared by two pins fails even though the first one would have
    // matched.
    const Pin* found = nullptr;
    for (const Pin& pin : pins.pins()) {
        if (pin.name != name) continue;
        if (found != nullptr) key.Fail("\"" + name + "\" names more than one pin of the module");
        found = &pin;
    }
    if (found == nullptr) key.Fail("the module has no pin \"" + name + "\"");
    return *found;
}

bool IsAudioInput(const Pin& pin) { return pin.input() && pin.audio(); }
// A value pin a host may hold or set: a list, a switch or an integer input.
bool IsValueInput(const Pin& pin) {
    return pin.input() && (pin.kind == ValueKind::List || pin.kind == ValueKind::Switch ||
                           pin.kind == ValueKind::Integer);
}

// Whether the audio input `pin` carries a signal: one the profile names, or
// the first audio input where it names none.
bool IsSignal(const Profile& profile, const PinModel& pins, const Pin& pin) {
    // Without a signals list the first audio input in pin order carries the signal: with audio
    // inputs at host indices 1 and 3, index 1 does and index 3 does not.
    if (!profile.signals) {
        for (const Pin& other : pins.pins()) {
            if (IsAudioInput(other)) return other.hostIndex == pin.hostIndex;
        }
        return false;
    }
    // With a signals list, matching is by the name as shown, which CheckProfile has already
    // resolved to audio inputs.
    for (const std::string& signal : *profile.signals) {
        if (signal == pin.name) return true;
    }
    return false;
}

// Checks that `value` is one the value pin takes; returns its word.
std::int32_t CheckWord(const Pin& pin, double value, const Key& key) {
    const auto word = static_cast<std::int32_t>(value);
    // A value passes only when it lies within 32 bits and is whole: 3.0 gives 3, while 2.5 and
    // 3e10 fail.
    if (!(value >= INT32_MIN && value <= INT32_MAX) || static_cast<double>(word) != value) {
        key.Fail("a value of pin \"" + pin.name + "\" is a whole number");
    }
    // A list takes a choice's value, not its position: choices "A=5,B" accept 5 and 6 but not 0.
    if (pin.kind == ValueKind::List && pin.ChoiceOf(word) == nullptr) {
        key.Fail(std::to_string(word) + " is no choice of pin \"" + pin.name + "\"");
    }
    if (pin.kind == ValueKind::Switch && word != 0 && word != 1) {
        key.Fail("a switch is 0 or 1, not " + std::to_string(word));
    }
    // A declared word range applies to whatever kind the pin is.
    if (pin.wordRange && (word < pin.wordRange->low || word > pin.wordRange->high)) {
        key.Fail(std::to_string(word) + " is outside the range of pin \"" + pin.name + "\", " +
                 std::to_string(pin.wordRange->low) + " to " + std::to_string(pin.wordRange->high));
    }
    return word;
}

std::string Shown(double value) {
    // The stream's default formatting shows six significant digits: 0.5 as "0.5", 20000 as
    // "20000".
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// Matches the pin name exactly; ReadProfile keeps pin names unique among controls, so the first
// match is the only one.
const ControlProfile* Profile::ControlOf(const std::string& pin) const {
    for (const ControlProfile& control : controls) {
        if (control.pin == pin) return &control;
    }
    return nullptr;
}

const HeldPin* Profile::HeldOf(const std::string& pin) const {
    for (const HeldPin& h : held) {
        if (h.pin == pin) return &h;
    }
    return nullptr;
}

// The top level is either one profile object or a non-empty array of them.
std::vector<Profile> ParseProfiles(const std::string& text, const std::string& file) {
    const Json json = ParseJson(text, file);
    const Key top(file);
    std::vector<Profile> profiles;
    if (json.is_array()) {
        if (json.empty()) top.Fail("an array of profiles must hold at least one");
        for (std::size_t i = 0; i < json.size(); ++i) {
            profiles.push_back(ReadProfile(json[i], Key(top, i), file));
        }
    } else {
        ExpectType(json, Json::value_t::object, "a profile (an object) or an array of them", top);
        profiles.push_back(ReadProfile(json, top, file));
    }
    // Each profile is compared with all the earlier ones, so the message points at the later of
    // two with the same module.
    for (std::size_t i = 1; i < profiles.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (profiles[i].module == profiles[j].module) {
                Key(Key(top, i), "module")
                    .Fail("\"" + profiles[i].module + "\" has a profile already");
            }
        }
    }
    return profiles;
}

std::vector<Profile> ReadProfiles(const std::string& path) {
    // Read whole in binary mode, so no line ends are translated before parsing.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProfileError(path + ": cannot be read (" + std::strerror(errno) + ")");
    std::ostringstream text;
    text << in.rdbuf();
    // A read that failed part way is refused rather than parsed as a cut-off text.
    if (in.bad()) throw ProfileError(path + ": cannot be read");
    return ParseProfiles(text.str(), path);
}

std::vector<Profile> ProfileBeside(const std::string& libraryPath) {
    const auto slash = libraryPath.find_last_of("/\\");
    const auto dot = libraryPath.rfind('.');
    // A dot counts as an extension only after the last separator: "plugins/filter.so" gives
    // "plugins/filter.profile", "my.dir/filter" gives "my.dir/filter.profile".
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string path = (extension ? libraryPath.substr(0, dot) : libraryPath) + ".profile";
    std::error_code error;
    // Only a not-found status means no profile; any other answer, an error included, goes on to
    // ReadProfiles, which throws when the file cannot be read.
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) {
        return {};
    }
    return ReadProfiles(path);
}

// Checks run in order, signals, controls, held pins, presets, and the first failure throws, so a
// profile reports one fault at a time.
void CheckProfile(const Profile& profile, const PinModel& pins) {
    const Key top(profile.file);
    if (profile.signals) {
        const Key key(top, "signals");
        for (std::size_t i = 0; i < profile.signals->size(); ++i) {
            // Each signal must name exactly one pin, and that pin must be an audio input.
            const Pin& pin = PinNamed(pins, (*profile.signals)[i], Key(key, i));
            if (!IsAudioInput(pin)) Key(key, i).Fail("\"" + pin.name + "\" is no audio input");
        }
    }
    const Key controlsKey(top, "controls");
    for (std::size_t i = 0; i < profile.controls.size(); ++i) {
        const Key key(Key(controlsKey, i), "pin");
        const Pin& pin = PinNamed(pins, profile.controls[i].pin, key);
        if (!IsAudioInput(pin)) {
            key.Fail("\"" + pin.name +
                     "\" is no audio input: only audio-rate controls are offered so");
        }
        // A control may not sit on a signal input, whether the profile names the signals or the
        // first audio input carries one.
        if (IsSignal(profile, pins, pin)) key.Fail("\"" + pin.name + "\" carries a signal");
    }
    const Key heldKey(top, "held");
    for (const HeldPin& held : profile.held) {
        const Key key = Key::Named(heldKey, held.pin);
        const Pin& pin = PinNamed(pins, held.pin, key);
        if (!IsValueInput(pin)) {
            key.Fail("\"" + pin.name + "\" is no list, switch or integer input");
        }
        if (held.choice) {
            if (pin.kind != ValueKind::List) {
                key.Fail("\"" + pin.name + "\" is no list: hold it at a number");
            }
            bool found = false;
            // The held text must equal a choice's text exactly; both sides are trimmed, so only
            // case and inner spelling matter.
            for (const Choice& choice : pin.choices) found = found || choice.text == *held.choice;
            if (!found) {
                key.Fail("\"" + *held.choice + "\" is no choice of pin \"" + pin.name + "\"");
            }
        } else {
            // A held number goes through the same word checks as a preset value.
            CheckWord(pin, held.number, key);
        }
    }
    const Key presetsKey(top, "presets");
    for (std::size_t i = 0; i < profile.presets.size(); ++i) {
        const Key valuesKey(Key(presetsKey, i), "values");
        for (const PresetValue& value : profile.presets[i].values) {
            const Key key = Key::Named(valuesKey, value.pin);
            const Pin& pin = PinNamed(pins, value.pin, key);
            // A held pin is fixed by the host, so no preset may name it.
            if (profile.HeldOf(pin.name) != nullptr) {
                key.Fail("\"" + pin.name + "\" is held: a preset cannot set it");
            }
            if (IsAudioInput(pin)) {
                if (IsSignal(profile, pins, pin)) {
                    key.Fail("\"" + pin.name + "\" carries a signal: a preset cannot set it");
                }
                const ControlProfile* control = profile.ControlOf(pin.name);
                // The control's own range wins over the range the pin declares; with neither, any
                // volts pass.
                const std::optional<VoltRange> range =
                    control != nullptr && control->range ? control->range : pin.range;
                if (range && (value.value < range->low || value.value > range->high)) {
                    key.Fail(Shown(value.value) + " V is outside the control's range, " +
                             Shown(range->low) + " to " + Shown(range->high) + " V");
                }
            } else if (IsValueInput(pin)) {
                CheckWord(pin, value.value, key);
            } else {
                key.Fail("\"" + pin.name + "\" is no input a preset can set");
            }
        }
    }
}

std::vector<const Profile*> MatchProfiles(const std::vector<Profile>& profiles,
                                          const std::vector<std::string>& moduleIds) {
    // One slot per module id, in the same order, left null where no profile matches.
    std::vector<const Profile*> matched(moduleIds.size(), nullptr);
    for (const Profile& profile : profiles) {
        bool found = false;
        for (std::size_t m = 0; m < moduleIds.size(); ++m) {
            // Ids are trimmed because profile module names were trimmed when read.
            if (Trim(moduleIds[m]) != profile.module) continue;
            // Two profiles for one id fail even when they come from different files, and the
            // message names both files.
            if (matched[m] != nullptr) {
                throw ProfileError(profile.file + ": module: \"" + profile.module +
                                   "\" has a profile already (" + matched[m]->file + ")");
            }
            matched[m] = &profile;
            found = true;
        }
        // A profile naming no module of the library is refused rather than ignored.
        if (!found) {
            throw ProfileError(profile.file + ": module: \"" + profile.module +
                               "\" is no module of the library");
        }
    }
    return matched;
}

std::int32_t HeldWord(const HeldPin& held, const Pin& pin) {
    // A held choice text gives the value of the first choice with that text; CheckProfile has made
    // sure one exists.
    if (held.choice) {
        for (const Choice& choice : pin.choices) {
            if (choice.text == *held.choice) return choice.value;
        }
    }
    // Otherwise the held number becomes the word: a held 3 gives 3.
    return static_cast<std::int32_t>(held.number);
}

}  // namespace host
