// Calls into a module's entries (exports, dispatcher, process, event entry),
// either plainly or, on 32-bit x86, through a thunk that leaves the stack at
// 4 mod 16 at the call instruction, as a host that keeps only 4-byte
// alignment does. Every argument and the result are 32-bit words there.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "se_sdk/HostCallback.h"

namespace host {

// True where the misaligning thunk exists (32-bit x86); elsewhere a call
// asked to be misaligned is made plainly.
#if defined(__i386__)
inline constexpr bool kCanMisalignStack = true;
#else
inline constexpr bool kCanMisalignStack = false;
#endif

namespace detail {
#if defined(__i386__)
// Calls `entry` (cdecl) with `count` words from `args`, pushed right to left,
// with esp at 4 mod 16 at the call; answers eax.
extern "C" std::uint32_t se_host_call_misaligned(const void* entry, const std::uint32_t* args,
                                                 std::int32_t count);
// Answers esp % 16 at its own entry: 12 for a call made with an aligned
// stack, 0 for one made at 4 mod 16.
extern "C" std::uint32_t se_host_stack_probe();

template <class T>
std::uint32_t ToWord(T value) {
    static_assert(sizeof(T) <= 4, "entry arguments are 32-bit words");
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    } else {
        return static_cast<std::uint32_t>(value);
    }
}

template <class R>
R FromWord(std::uint32_t word) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(static_cast<std::uintptr_t>(word));
    } else {
        return static_cast<R>(word);
    }
}
#endif
}  // namespace detail

// Calls `entry` with `args`, through the misaligning thunk when `misalign`
// is set and the target has one.
template <class R, class... P, class... A>
R CallEntry(bool misalign, R(SE_CDECL* entry)(P...), A... args) {
#if defined(__i386__)
    if (misalign) {
        const std::uint32_t words[sizeof...(P) > 0 ? sizeof...(P) : 1] = {
            detail::ToWord(static_cast<P>(args))...};
        const std::uint32_t result = detail::se_host_call_misaligned(
            reinterpret_cast<const void*>(entry), words, static_cast<std::int32_t>(sizeof...(P)));
        if constexpr (std::is_void_v<R>) {
            (void)result;
            return;
        } else {
            return detail::FromWord<R>(result);
        }
    }
#else
    (void)misalign;
#endif
    return entry(static_cast<P>(args)...);
}

// esp % 16 at the entry of a function called as CallEntry would call it with
// `misalign`: 12 when aligned, 0 when misaligned; -1 without the thunk.
std::int32_t ProbeEntryStack(bool misalign);

}  // namespace host
