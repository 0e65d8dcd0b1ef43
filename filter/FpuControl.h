// The filter's floating-point control policy.
//
// Coefficient redesigns run inside a bracket: on entry the design words are
// loaded (round toward zero, every exception masked), on exit the words
// saved by the most recent open in the process, not what the thread had
// before. Open masks every exception on its own thread for good and records
// both words. The words are process-wide and written by every open.
//
// Computation is on SSE on every target, so the SSE control and status
// register (MXCSR) carries the policy: savedSseControl is the opening
// thread's MXCSR with all exception masks set and its sticky status flags
// cleared, designSseControl the same with the rounding field set to toward
// zero. On 32-bit x86 the x87 control word
// gets the same treatment, so a host sees the x87 state it expects:
// savedFpuControl is the opening thread's word with the six exception masks
// set, designFpuControl the same with the bits 0x0C3F set (round toward zero,
// all masks); precision control and the other bits are left as they were.
// On x86-64 the x87 words stay 0.
//
// Table positions become indices by truncation toward zero in every case
// (TableLookup, SplitPosition), so index results do not depend on the mode.
#pragma once

#include <atomic>
#include <cstdint>

namespace filter {

inline constexpr std::uint16_t kFpuExceptionMasks = 0x003F;
inline constexpr std::uint16_t kFpuDesignBits = 0x0C3F;  // round toward zero, all masks
inline constexpr std::uint32_t kSseExceptionMasks = 0x1F80;
inline constexpr std::uint32_t kSseRoundTowardZero = 0x6000;
inline constexpr std::uint32_t kSseStatusFlags = 0x003F;  // sticky flags, not control

// Process-wide words, 0 until the first open. [written at open, read anywhere]
extern std::atomic<std::uint16_t> savedFpuControl;
extern std::atomic<std::uint16_t> designFpuControl;
extern std::atomic<std::uint32_t> savedSseControl;
extern std::atomic<std::uint32_t> designSseControl;

// Masks all floating-point exceptions on the calling thread (they stay
// masked) and records the saved and design words from that state; neither is
// loaded. [host thread, open]
void CaptureControlWords();

// Loads the design words into the calling thread. [audio thread]
void EnterRedesign();
// Loads the words saved at the most recent open. [audio thread]
void LeaveRedesign();

// The calling thread's current words (the x87 one is 0 on x86-64).
std::uint32_t CurrentSseControl();
std::uint16_t CurrentFpuControl();

// Makes `value` opaque at this point: arithmetic on it happens after this
// statement and after any call before it, so it is done under the control
// word loaded there rather than one the compiler might move it to.
inline void PinHere(float& value) { __asm__ volatile("" : "+x"(value) : : "memory"); }

}  // namespace filter
