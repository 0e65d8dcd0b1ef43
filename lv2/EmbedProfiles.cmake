# Writes a C++ source that defines lv2::BuiltInProfiles() with the bytes of
# each profile file, as byte arrays (no text of a file can end them early).
#
#   cmake -DOUTPUT=<source> -DPROFILES=<file>;... -P EmbedProfiles.cmake
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS PROFILES)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name ${file} NAME)
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(APPEND arrays "const unsigned char kText${index}[] = {\n    ${bytes}0};\n")
  string(APPEND entries "        {\"${name}\", reinterpret_cast<const char*>(kText${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Written by lv2/EmbedProfiles.cmake from the profile files; not to be edited.
#include \"lv2/BuiltInProfiles.h\"

namespace lv2 {
namespace {

${arrays}
}  // namespace

std::vector<ProfileText> BuiltInProfiles() {
    return {
${entries}    };
}

}  // namespace lv2
")
file(WRITE ${OUTPUT} "${source}")
