// The version resource of each Windows DLL, read as Windows reads it for a
// file's properties, agrees with the description the module gives its host.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "host/Host.h"

namespace host_test {
namespace {

// One text of the resource's US English table, or "" where it has none.
std::string VersionText(const std::vector<char>& block, const char* key) {
    const std::string path = std::string("\\StringFileInfo\\040904b0\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) return "";
    return std::string(static_cast<const char*>(value));
}

TEST(VersionResource, AgreesWithTheModulesDescription) {
    for (const char* name : {"Tavrel", "Sarnic"}) {
        SCOPED_TRACE(name);
        const std::string path = host::PluginPath(name);
        host::LoadResult loaded = host::Plugin::Load(path);
        ASSERT_TRUE(loaded) << loaded.message;
        host::ModuleDescription description;
        ASSERT_TRUE(loaded.plugin->Describe(&description));

        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

        EXPECT_EQ(VersionText(block, "ProductName"), description.name);
        EXPECT_EQ(VersionText(block, "InternalName"), description.id);
        EXPECT_EQ(VersionText(block, "OriginalFilename"), description.name + ".dll");
        EXPECT_EQ(VersionText(block, "FileDescription").rfind(description.name, 0), 0u);
        // The about text names the version, the maker and the notice of rights.
        for (const char* key : {"FileVersion", "CompanyName", "LegalCopyright"}) {
            const std::string text = VersionText(block, key);
            EXPECT_FALSE(text.empty()) << key;
            EXPECT_NE(description.about.find(text), std::string::npos) << key << ": " << text;
        }
        EXPECT_EQ(VersionText(block, "ProductVersion"), VersionText(block, "FileVersion"));
    }
}

}  // namespace
}  // namespace host_test
