// Where a module's plug-ins are named: under the maker's own address (the
// first http(s) address in the module's about text) by the module's
// identifier, one URI per form; and who maintains them and which version
// they are, as the about text says.
#pragma once

#include <string>

#include "host/Description.h"
#include "lv2/PortLayout.h"

namespace lv2 {

// "https://maker.example.com", or empty when the about text names no address.
std::string MakerAddress(const std::string& about);
// The first e-mail address in the about text, or empty.
std::string MakerMail(const std::string& about);
// The maker as the notice of rights names it ("(c) Some Maker. All rights
// reserved." gives "Some Maker"), or empty.
std::string MakerName(const std::string& about);

// The standard's minor and micro version for the module's own version (the
// first version number in its about text): minor 2 * (100 * major + minor),
// micro 2 * patch, so that a release reads as one (both even, minor above 0)
// and a later module version is always the greater; 0.0 without a version.
struct PluginVersion {
    std::int32_t minor = 0, micro = 0;
};
PluginVersion VersionOf(const host::ModuleDescription& module);

// "<maker address>/lv2/<identifier>", with "/cv" for the CV form and
// "/stereo" for the stereo form; the identifier percent-encoded. Without an
// address: "urn:se-module:<identifier>".
std::string PluginUri(const host::ModuleDescription& module, Form form);
// The name a host lists: the module's, with " CV" for the CV form and
// " Stereo" for the stereo form.
std::string PluginName(const host::ModuleDescription& module, Form form);

}  // namespace lv2
