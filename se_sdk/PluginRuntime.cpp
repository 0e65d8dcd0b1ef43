// The little of the C++ runtime a plug-in uses, on the C library, so that a
// plug-in links no C++ runtime library: hosts load many plug-ins, and each
// import and kilobyte is theirs to carry. Plug-in code is built without
// exceptions and run-time type information, and allocates only with the
// nothrow forms of new, which answer null when no memory can be had.
// Compiled into the plug-ins only; tests and tools keep the full runtime.
#include <cstddef>
#include <cstdlib>
#include <new>

// The tag of the nothrow forms; defined here so that nothing of the C++
// runtime library is linked in for it.
namespace std {
const nothrow_t nothrow{};
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// A pure virtual function called during construction or destruction: a
// fault in the module's own code, ended at once.
extern "C" void __cxa_pure_virtual() { std::abort(); }
