/*
 * Opens, searches and closes a shared library with the platform's loader: LoadLibraryA,
 * GetProcAddress and FreeLibrary on Windows, dlopen, dlsym and dlclose elsewhere. A failed open
 * answers null and, when asked, a reason.
 */
#include "host/Library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

#if defined(_WIN32)

std::unique_ptr<Library> Library::Open(const std::string& path, std::string* error) {
    std::string native = path;
    for (char& c : native) {
        // Forward slashes are turned into backslashes, so callers can pass one path form on both
        // platforms.
        if (c == '/') c = '\\';
    }
    HMODULE handle = LoadLibraryA(native.c_str());
    if (handle == nullptr) {
        if (error != nullptr) {
            *error = "the system loader refused it (error " + std::to_string(GetLastError()) + ")";
        }
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Library>(new Library(reinterpret_cast<void*>(handle)));
}

Library::~Library() { FreeLibrary(reinterpret_cast<HMODULE>(m_handle)); }

void* Library::Find(const char* name) const {
    // Through the generic function type, which converts to any other.
    const auto entry =
        reinterpret_cast<void (*)()>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
    return reinterpret_cast<void*>(entry);
}

#else

std::unique_ptr<Library> Library::Open(const std::string& path, std::string* error) {
    // A bare file name would make the loader search its own paths.
    const std::string local = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at open time, so unresolved ones fail here rather than on a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* handle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* reason = dlerror();
            *error = std::string("the system loader refused it: ") +
                     (reason != nullptr ? reason : "unknown reason");
        }
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() { dlclose(m_handle); }

void* Library::Find(const char* name) const { return dlsym(m_handle, name); }

#endif

}  // namespace host
