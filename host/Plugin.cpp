/*
 * Loads a plug-in library, settles which generation of entries it exports, and then counts,
 * describes and creates its modules through those entries. Load first tells why a file cannot be
 * opened, then opens the library, looks up main, getModuleProperties and makeModule, and refuses
 * any mix of the two generations before building a Plugin that owns the library. Each instance is
 * made with the callback from Callback, which first routes calls from records no instance owns
 * into one mutex-guarded log that OrphanCalls and ClearOrphanCalls read and empty.
 */
#include "host/Plugin.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/EntryCall.h"
#include "host/Library.h"
#include "host/RecordRegistry.h"

namespace host {
namespace {

// Why the file at `path` cannot be opened for reading: None when it can.
LoadError CannotOpen(const std::string& path, std::string* what) {
    // Opening and at once closing the file only probes whether it can be read; when it cannot,
    // errno from the failed fopen picks the error below.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        std::fclose(file);
        return LoadError::None;
    }
    // Any failure other than a permission refusal is taken as a missing file.
    if (errno != EACCES && errno != EPERM) {
        *what = "no such file";
        return LoadError::MissingFile;
    }
    // A file that stat() sees is there but closed to the user; one it cannot
    // see lies behind a folder the user may not search.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *what = "permission denied (a folder on its path is not searchable for you)";
        return LoadError::NoPermission;
    }
    if (S_ISDIR(info.st_mode)) {
        *what = "a folder, not a library";  // Windows opens no folder as a file
        return LoadError::NotLoadable;
    }
    *what = "permission denied (the file is not readable for you)";
    return LoadError::NoPermission;
}

// Casts a found export's address to the entry's function-pointer type; the generation checks in
// Load compare the results with nullptr to tell which entries are absent.
template <class F>
F EntryAs(void* address) {
    return reinterpret_cast<F>(address);
}

// HostCallback calls from records no live instance owns (a module calling
// back after its close, or a test's raw entry call), kept for the tests.
struct OrphanLog {
    // The mutex serialises KeepOrphan, OrphanCalls and ClearOrphanCalls on the one shared log.
    std::mutex mutex;
    CallLog calls;
};

OrphanLog& TheOrphanLog() {
    // A function-local static, so the log is built on first use and the same one serves every
    // caller in the process.
    static OrphanLog log;
    return log;
}

void KeepOrphan(const HostCall& call) {
    OrphanLog& log = TheOrphanLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.Add(call);
}

// Each failure message starts with the path, as in "lib.so: no such file".
LoadResult Failure(LoadError error, const std::string& path, const std::string& what) {
    LoadResult result;
    result.error = error;
    result.message = path + ": " + what;
    return result;
}

}  // namespace

Plugin::Plugin(const Entries& entries, std::string path)
    : m_library(nullptr), m_entries(entries), m_path(std::move(path)) {}

Plugin::Plugin(std::unique_ptr<Library> library, const Entries& entries, std::string path)
    : m_library(std::move(library)), m_entries(entries), m_path(std::move(path)) {}

Plugin::~Plugin() = default;

LoadResult Plugin::Load(const std::string& path) {
    std::string unopened;
    // The file is probed before the system loader runs, so a missing or unreadable file gets its
    // own LoadError rather than NotLoadable.
    const LoadError error = CannotOpen(path, &unopened);
    if (error != LoadError::None) return Failure(error, path, unopened);
    std::string reason;
    std::unique_ptr<Library> library = Library::Open(path, &reason);
    if (library == nullptr) return Failure(LoadError::NotLoadable, path, reason);

    Entries entries;
    entries.main = EntryAs<se_sdk::MainExport>(library->Find("main"));
    entries.getModuleProperties =
        EntryAs<se_sdk2::GetModulePropertiesExport>(library->Find("getModuleProperties"));
    entries.makeModule = EntryAs<se_sdk2::MakeModuleExport>(library->Find("makeModule"));
    // Either generation-2 entry marks the library as generation 2; the checks below then demand
    // both of them and no main.
    const bool second = entries.getModuleProperties != nullptr || entries.makeModule != nullptr;
    if (entries.main != nullptr && second) {
        return Failure(LoadError::NotAPlugin, path, "exports the entries of both generations");
    }
    if (second && (entries.getModuleProperties == nullptr || entries.makeModule == nullptr)) {
        return Failure(LoadError::NotAPlugin, path,
                       entries.makeModule == nullptr
                           ? "exports getModuleProperties without makeModule"
                           : "exports makeModule without getModuleProperties");
    }
    if (entries.main == nullptr && !second) {
        return Failure(
            LoadError::NotAPlugin, path,
            "not a module plug-in: exports neither main nor getModuleProperties and makeModule");
    }
    // Only one generation survives the checks: main alone is One, both generation-2 entries
    // together are Two.
    entries.generation = second ? Generation::Two : Generation::One;

    LoadResult result;
    // The constructor taking a Library is private, so make_unique cannot reach it and new is used
    // here.
    result.plugin.reset(new Plugin(std::move(library), entries, path));
    return result;
}

// Every module the emulator makes or calls raw gets its callback here first.
se_sdk::HostCallback Plugin::Callback() {
    // Points orphan calls at KeepOrphan before handing out the driver's callback, so any record
    // made with this callback reports to the log OrphanCalls reads.
    detail::SetOrphanSink(&KeepOrphan);
    return Driver::Callback();
}

std::int32_t Plugin::ModuleCount() const {
    // A generation-1 library has only its main entry and so offers one module.
    if (m_entries.generation == Generation::One) return 1;
    // A stop for a library that answers every index.
    constexpr std::int32_t kMaxModules = 1024;
    std::int32_t count = 0;
    // Counts up from index 0 and stops at the first index getModuleProperties answers with 0; a
    // library answering every index stops at 1024.
    while (count < kMaxModules) {
        se_sdk::ModuleInfo info;
        // Each index is asked with a freshly zeroed ModuleInfo; only the entry's return value
        // decides whether the index counts.
        std::memset(&info, 0, sizeof info);
        if (CallEntry(false, m_entries.getModuleProperties, count, &info) == 0) break;
        ++count;
    }
    return count;
}

std::unique_ptr<Instance> Plugin::CreateInstance(const InstanceOptions& options) const {
    void* record = CreateModule(m_entries, options.misalignStack, Callback(), options.moduleIndex,
                                options.kind, options.hostData);
    // A null record means the entry refused to make the module.
    if (record == nullptr) return nullptr;
    auto instance = std::make_unique<Instance>(m_entries.generation, record, options);
    // An instance already closed once constructed is answered with null too, and only an open one
    // has its pins bound.
    if (instance->closed()) return nullptr;
    instance->BindPins();
    return instance;
}

bool Plugin::Describe(ModuleDescription* description, std::string* error,
                      const InstanceOptions& options) const {
    // Describing goes through the shared DescribeModule with the same options CreateInstance would
    // use, so both ask the same module index and kind.
    return DescribeModule(m_entries, description, error, options.misalignStack, options.moduleIndex,
                          options.kind, options.hostData);
}

const CallLog& OrphanCalls() {
    OrphanLog& log = TheOrphanLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    // Gives the log itself rather than a copy, so later orphan calls show through the same
    // reference.
    return log.calls;
}

void ClearOrphanCalls() {
    OrphanLog& log = TheOrphanLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    // Emptied so that a later OrphanCalls shows only the calls made after this.
    log.calls.Clear();
}

}  // namespace host
