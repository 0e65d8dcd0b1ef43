#include "lv2/PluginUri.h"

#include <cctype>

#include "host/Text.h"

namespace lv2 {
namespace {

// Keeps the characters a URI path segment holds as they are.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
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
    for (const char* scheme : {"https://", "http://"}) {
        const auto at = about.find(scheme);
        if (at == std::string::npos) continue;
        auto end = at;
        while (end < about.size() && std::isspace(static_cast<unsigned char>(about[end])) == 0 &&
               about[end] != '"' && about[end] != '<' && about[end] != '>') {
            ++end;
        }
        std::string address = about.substr(at, end - at);
        while (!address.empty() && address.back() == '/') address.pop_back();
        return address;
    }
    return "";
}

std::string PluginUri(const host::ModuleDescription& module, Form form) {
    const std::string address = MakerAddress(module.about);
    const std::string id = PercentEncode(host::Trim(module.id));
    std::string uri = address.empty() ? "urn:se-module:" + id : address + "/lv2/" + id;
    if (form == Form::Cv) uri += "/cv";
    return uri;
}

std::string PluginName(const host::ModuleDescription& module, Form form) {
    const std::string name = host::Trim(module.name);
    return form == Form::Cv ? name + " CV" : name;
}

}  // namespace lv2
