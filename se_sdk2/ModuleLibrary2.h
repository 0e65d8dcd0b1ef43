// What a generation-2 library defines so that the frame's exports
// (se_sdk2/PluginExports2.cpp) can serve it: one description and one
// constructor per module, by index from 0. The first index DescribeModule
// refuses ends the library's list, so a library of several modules answers
// for 0, 1, ... without gaps.
//
// A library that defines getModuleProperties and makeModule itself keeps
// its own: the frame's are linked only where nothing else defines them.
#pragma once

#include <cstdint>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk2/SEModule_base2.h"

namespace se_sdk2 {

using se_sdk::ModuleInfo;

// Fills the name, identifier and about text of module `index` (constants of
// the library) and answers true; false, writing nothing, for an index the
// library does not have. [host thread]
bool DescribeModule(std::int32_t index, ModuleInfo* info);

// Creates module `index`; null for an index the library does not have or
// when no memory could be had. Makes no call to the host. [host thread]
SEModule_base2* CreateModule(std::int32_t index, HostCallback hostCallback, HostWord hostData);

}  // namespace se_sdk2
