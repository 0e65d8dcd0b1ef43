// A shared library opened with the system loader, closed when destroyed.
#pragma once

#include <memory>
#include <string>

namespace host {

class Library {
public:
    // Opens the library at `path`; null with `error` set when the loader refuses.
    static std::unique_ptr<Library> Open(const std::string& path, std::string* error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of export `name`, or null.
    void* Find(const char* name) const;

private:
    explicit Library(void* handle) : m_handle(handle) {}
    void* m_handle;
};

}  // namespace host
