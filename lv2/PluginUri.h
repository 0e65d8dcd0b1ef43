// Where a module's plug-ins are named: under the maker's own address (the
// first http(s) address in the module's about text) by the module's
// identifier, one URI per form.
#pragma once

#include <string>

#include "host/Description.h"
#include "lv2/PortLayout.h"

namespace lv2 {

// "https://maker.example.com", or empty when the about text names no address.
std::string MakerAddress(const std::string& about);
// "<maker address>/lv2/<identifier>", with "/cv" for the CV form; the
// identifier percent-encoded. Without an address: "urn:se-module:<identifier>".
std::string PluginUri(const host::ModuleDescription& module, Form form);
// The name a host lists: the module's, with " CV" for the CV form.
std::string PluginName(const host::ModuleDescription& module, Form form);

}  // namespace lv2
