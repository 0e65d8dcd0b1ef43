// The profiles a wrapper library is built with: the texts of its modules'
// profile files, written into a source of the library when it is built
// (lv2/EmbedProfiles.cmake), so that an installed bundle never misses one.
#pragma once

#include <vector>

namespace lv2 {

struct ProfileText {
    const char* file;  // the file's name, for messages
    const char* text;  // its bytes, ending with a null
};

// In the order the build was given them.
std::vector<ProfileText> BuiltInProfiles();

}  // namespace lv2
