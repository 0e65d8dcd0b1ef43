#include "FailingAllocation.h"

#include <new>

namespace frame_test {
namespace {
thread_local bool failing = false;
}  // namespace

FailingAllocation::FailingAllocation() { failing = true; }
FailingAllocation::~FailingAllocation() { failing = false; }

}  // namespace frame_test

// The replaceable nothrow forms; the plain forms stay the library's, and the
// memory these hand out is released by the plain delete, as the standard says.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (frame_test::failing) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (frame_test::failing) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
