// A loaded plug-in library (or a set of entries given directly, for modules
// built into a test program): tells its generation, describes its module and
// creates instances. Errors are answered, never thrown from the entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "se_sdk2/ModuleRecord2.h"
#include "host/Description.h"
#include "host/Instance.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace host {

enum class LoadError : std::int32_t {
    None = 0,
    MissingFile,   // no file at the path
    NoPermission,  // the user may not read the file, or search a folder on its path
    NotLoadable,   // the system loader refused it
    NotAPlugin,    // loaded, but without the exports of either generation
};

class Library;
class Plugin;

struct LoadResult {
    std::unique_ptr<Plugin> plugin;  // null on error
    LoadError error = LoadError::None;
    std::string message;  // says what failed, with the path
    explicit operator bool() const { return plugin != nullptr; }
};

class Plugin {
public:
    // Loads the library at `path` and finds its exports. [host thread]
    static LoadResult Load(const std::string& path);
    // A plug-in made of entries linked into the caller (no library).
    explicit Plugin(const Entries& entries, std::string path = "");
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Generation generation() const { return m_entries.generation; }
    const Entries& entries() const { return m_entries; }
    const std::string& path() const { return m_path; }
    // Loaded from the library at path(), so another process can load it too.
    bool FromLibrary() const { return m_library != nullptr; }

    // The modules the library offers, numbered from 0; InstanceOptions'
    // moduleIndex picks one for Describe and CreateInstance. Generation 1
    // offers one; generation 2 every index from 0 on for which
    // getModuleProperties answers non-zero, up to the first that answers 0.
    // [host thread]
    std::int32_t ModuleCount() const;

    // Asks the module's texts, version and pins, through one temporary
    // instance (generation 2: texts and version from getModuleProperties).
    // False, with `error` set, when the module refuses to describe itself or
    // no instance can be made. [host thread]
    bool Describe(ModuleDescription* description, std::string* error = nullptr,
                  const InstanceOptions& options = {}) const;

    // Creates one instance (main, or makeModule with options.moduleIndex and
    // options.kind), reads its pins and binds its buffers; null when the entry
    // answers null. The Plugin must outlive its instances. [host thread]
    std::unique_ptr<Instance> CreateInstance(const InstanceOptions& options = {}) const;

    // The host's callback, for raw entry calls made by tests; calls with a
    // record no Instance owns land in OrphanCalls().
    static se_sdk::HostCallback Callback();

private:
    Plugin(std::unique_ptr<Library> library, const Entries& entries, std::string path);

    std::unique_ptr<Library> m_library;
    Entries m_entries;
    std::string m_path;
};

// Calls to the host callback from records no live Instance owns.
const CallLog& OrphanCalls();
void ClearOrphanCalls();

}  // namespace host
