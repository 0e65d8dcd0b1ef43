// A module description as text for people: texts, generation, version and a
// table of pins.
#pragma once

#include <ostream>
#include <string>

#include "host/Description.h"

namespace tools {

void PrintDescription(const host::ModuleDescription& description, std::ostream& out);

// "in", "out", "param" (a setting read like an input) or the number.
std::string DirectionName(std::int32_t direction);
// "list", "audio", ... or the number.
std::string DatatypeName(std::int32_t datatype);

}  // namespace tools
