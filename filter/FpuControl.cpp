#include "filter/FpuControl.h"

#include <xmmintrin.h>

namespace filter {

std::atomic<std::uint16_t> savedFpuControl{0};
std::atomic<std::uint16_t> designFpuControl{0};
std::atomic<std::uint32_t> savedSseControl{0};
std::atomic<std::uint32_t> designSseControl{0};

namespace {

#if defined(__i386__)
constexpr bool kHasX87Policy = true;
std::uint16_t ReadX87() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void LoadX87(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }
void LoadX87(const std::atomic<std::uint16_t>& word) {
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}
#else
constexpr bool kHasX87Policy = false;
std::uint16_t ReadX87() { return 0; }
void LoadX87(std::uint16_t) {}
void LoadX87(const std::atomic<std::uint16_t>&) {}
#endif

void LoadSse(std::uint32_t word) { _mm_setcsr(word); }
void LoadSse(const std::atomic<std::uint32_t>& word) {
    __asm__ volatile("ldmxcsr %0" : : "m"(word) : "memory");
}

static_assert(sizeof(std::atomic<std::uint16_t>) == 2 && sizeof(std::atomic<std::uint32_t>) == 4,
              "fldcw and ldmxcsr read the process-wide words in place");

// Both ends of the bracket load through this one function, aligned to a
// cache line and placed ahead of EnterRedesign and LeaveRedesign, which jump
// to it: one fldcw and one ldmxcsr at fixed places make every change,
// reading the words in place. Measured in 32-bit code on the development
// machine: with the loads in the two functions, about half of all code
// placements stalled each bracket by about 130 ns; laid out this way, none
// of the placements tried did.
// A word of 0 was never captured (every captured word has its masks set):
// it is not loaded, so no thread ever runs with exceptions unmasked by us.
// A captured word never returns to 0, so the word read after the test is a
// captured one too.
__attribute__((noinline, aligned(64))) void LoadWords(const std::atomic<std::uint16_t>& fpu,
                                                       const std::atomic<std::uint32_t>& sse) {
    if (kHasX87Policy && fpu.load(std::memory_order_relaxed) != 0) LoadX87(fpu);
    if (sse.load(std::memory_order_relaxed) != 0) LoadSse(sse);
}

}  // namespace

std::uint32_t CurrentSseControl() { return _mm_getcsr(); }
std::uint16_t CurrentFpuControl() { return ReadX87(); }

void CaptureControlWords() {
    const std::uint32_t sse = (_mm_getcsr() | kSseExceptionMasks) & ~kSseStatusFlags;
    LoadSse(sse);
    savedSseControl.store(sse, std::memory_order_relaxed);
    designSseControl.store(sse | kSseRoundTowardZero, std::memory_order_relaxed);
    if (kHasX87Policy) {
        const auto fpu = static_cast<std::uint16_t>(ReadX87() | kFpuExceptionMasks);
        LoadX87(fpu);
        savedFpuControl.store(fpu, std::memory_order_relaxed);
        designFpuControl.store(static_cast<std::uint16_t>(fpu | kFpuDesignBits),
                               std::memory_order_relaxed);
    }
}

void EnterRedesign() { LoadWords(designFpuControl, designSseControl); }
void LeaveRedesign() { LoadWords(savedFpuControl, savedSseControl); }

}  // namespace filter
