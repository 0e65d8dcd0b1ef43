/*
 * Reads a module's identity out of its about text: the first web address, the first mail address
 * and the holder named by a notice of rights, each found by a plain scan, and a version pair from
 * the first line. PluginUri builds on MakerAddress and the encoded identifier, and no function
 * keeps state.
 */
#include "lv2/PluginUri.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "host/Text.h"

namespace lv2 {
namespace {

// Keeps the characters a URI path segment holds as they are.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII letters and digits pass, whatever the locale says of higher bytes; any other
        // byte becomes '%' and two upper-case hex digits, so a space gives "%20".
        if ((std::isalnum(u) != 0 && u < 0x80) || c == '-' || c == '.' || c == '_' || c == '~' ||
            c == '+') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

}  // namespace

std::string MakerAddress(const std::string& about) {
    // Any https address wins over an http one, wherever each stands in the text.
    for (const char* scheme : {"https://", "http://"}) {
        const auto at = about.find(scheme);
        if (at == std::string::npos) continue;
        auto end = at;
        while (end < about.size() && std::isspace(static_cast<unsigned char>(about[end])) == 0 &&
               about[end] != '"' && about[end] != '<' && about[end] != '>') {
            ++end;
        }
        // The address is cut at whitespace, a quote or an angle bracket, and trailing slashes go
        // so that "/lv2/" never follows a doubled slash.
        std::string address = about.substr(at, end - at);
        while (!address.empty() && address.back() == '/') address.pop_back();
        return address;
    }
    return "";
}

std::string MakerMail(const std::string& about) {
    const auto at = about.find('@');
    if (at == std::string::npos) return "";
    const auto edge = [&](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '<' || c == '>' ||
               c == '"' || c == '(' || c == ')' || c == ',';
    };
    auto start = at;
    while (start > 0 && !edge(about[start - 1])) --start;
    auto end = at;
    while (end < about.size() && !edge(about[end])) ++end;
    // The result is empty unless text stands on both sides of the first '@'.
    if (start == at || end == at + 1) return "";
    return about.substr(start, end - start);
}

std::string MakerName(const std::string& about) {
    for (const std::string& line : host::Split(about, '\n')) {
        // The first line holding any mark decides, even when nothing follows the mark.
        for (const char* mark : {"(c)", "(C)", "\xC2\xA9"}) {
            const auto at = line.find(mark);
            if (at == std::string::npos) continue;
            std::string name = line.substr(at + std::string(mark).size());
            // The name is cut at the first ". ", then one final full stop goes, so "(c) Some
            // Maker." also gives "Some Maker".
            const auto stop = name.find(". ");
            if (stop != std::string::npos) name.erase(stop);
            name = host::Trim(name);
            if (!name.empty() && name.back() == '.') name.pop_back();
            return host::Trim(name);
        }
    }
    return "";
}

PluginVersion VersionOf(const host::ModuleDescription& module) {
    const auto version = host::FindVersion(host::Split(module.about, '\n').front());
    if (!version) return {};
    // The value is doubled in 64 bits and capped at INT32_MAX - 1, an even number, so it cannot
    // overflow; version 1.2.3 on the first line gives minor 204 and micro 6.
    const auto even = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(2 * value, INT32_MAX - 1));
    };
    return {even(100 * std::int64_t{version->major} + version->minor), even(version->patch)};
}

std::string PluginUri(const host::ModuleDescription& module, Form form) {
    const std::string address = MakerAddress(module.about);
    const std::string id = PercentEncode(host::Trim(module.id));
    std::string uri = address.empty() ? "urn:se-module:" + id : address + "/lv2/" + id;
    if (form == Form::Cv) uri += "/cv";
    if (form == Form::Stereo) uri += "/stereo";
    return uri;
}

std::string PluginName(const host::ModuleDescription& module, Form form) {
    const std::string name = host::Trim(module.name);
    if (form == Form::Cv) return name + " CV";
    if (form == Form::Stereo) return name + " Stereo";
    return name;
}

}  // namespace lv2
