/*
 * Reads a module's description into a PinRoles table, one entry per host pin in index order, and
 * parses the numbers its text fields hold. ReadPinRoles looks up each pin's description and turns
 * audio defaults and ranges from volts into samples by dividing by ten. It reads list choices
 * through ParseListValues, then files the pin into inputs, audio inputs, settings, audio outputs
 * and lists. The first audio input becomes the main input and each later one a setting; pins the
 * description lacks stay non-audio inputs with empty names.
 */
#include "validate/Pins.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"

namespace validate {
namespace {

// Splits at every separator and keeps empty parts, e.g. "a,,b" gives "a", "", "b", and empty text
// gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Rejects text with nothing parsed, trailing characters as in "5x", out-of-range results, and
    // the infinities or NaN that strtod accepts from text such as "inf" or "nan".
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseListValues(const std::string& text, std::vector<std::int32_t>* values) {
    values->clear();
    if (text.empty()) return false;
    std::int32_t position = 0;
    for (const std::string& entry : Split(text, ',')) {
        // The last '=' splits the entry, so only the text after it is read as the number.
        const std::string::size_type equals = entry.rfind('=');
        if (equals == std::string::npos) {
            // position advances for every entry, numbered or not, so "Low,Mid=5,High" gives 0, 5,
            // 2; a stated number must be whole and within ±32767.
            values->push_back(position);
        } else {
            double number = 0.0;
            if (!ParseNumber(entry.substr(equals + 1), &number) || number != std::floor(number) ||
                std::fabs(number) > 32767.0) {
                return false;
            }
            values->push_back(static_cast<std::int32_t>(number));
        }
        ++position;
    }
    return true;
}

PinRoles ReadPinRoles(const host::ModuleDescription& description) {
    PinRoles roles;
    roles.pinCount = description.HostPinCount();
    for (std::int32_t pin = 0; pin < roles.pinCount; ++pin) {
        const host::PinDescription* found = description.ForHostPin(pin);
        PinRole role;
        role.hostIndex = pin;
        if (found != nullptr) {
            role.name = found->name;
            role.datatype = found->datatype;
            role.output = found->direction == se_sdk::DIRECTION_OUT;
            role.audio = found->datatype == se_sdk::DATATYPE_AUDIO;
            double number = 0.0;
            if (role.audio) {
                if (ParseNumber(found->defaultText, &number)) {
                    // The default text is in volts, e.g. "5" becomes the sample 0.5.
                    role.defaultSample = static_cast<float>(number / 10.0);
                }
                std::vector<std::string> range = Split(found->extraText, ',');
                double a = 0.0;
                double b = 0.0;
                // Only the first two fields count, in either order, e.g. "10,0" gives low 0 and
                // high 1.
                if (range.size() >= 2 && ParseNumber(range[0], &a) && ParseNumber(range[1], &b)) {
                    role.hasRange = true;
                    role.low = static_cast<float>(std::min(a, b) / 10.0);
                    role.high = static_cast<float>(std::max(a, b) / 10.0);
                }
            } else if (found->datatype == se_sdk::DATATYPE_LIST) {
                // An empty or malformed list falls back to a single choice of 0, so front() below
                // always has an element, and values from a failed parse are discarded.
                if (!ParseListValues(found->extraText, &role.listValues)) role.listValues = {0};
                role.defaultValue = role.listValues.front();
                if (ParseNumber(found->defaultText, &number)) {
                    // A parsed default text overrides the first choice and is truncated toward
                    // zero, e.g. "2.7" gives 2.
                    role.defaultValue = static_cast<std::int32_t>(number);
                }
            }
        }
        // Pushed in index order, so pins[pin] matches the host index.
        roles.pins.push_back(role);
        // Outputs that are not audio are recorded only in pins.
        if (role.output) {
            if (role.audio) roles.audioOutputs.push_back(pin);
            continue;
        }
        roles.inputs.push_back(pin);
        if (role.audio) {
            roles.audioInputs.push_back(pin);
            if (roles.mainInput < 0) {
                roles.mainInput = pin;
            } else {
                roles.settings.push_back(pin);
            }
        }
        // List inputs go into lists as well as into inputs.
        if (found != nullptr && found->datatype == se_sdk::DATATYPE_LIST) {
            roles.lists.push_back(pin);
        }
    }
    return roles;
}

}  // namespace validate
