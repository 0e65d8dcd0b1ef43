// The gate's sample loop, shared by ProcessGate and the tests:
//
//   out[k] = in[k]  if in[k] >= threshold[k]   (exact IEEE comparison)
//   out[k] = +0.0   otherwise, and whenever either value is NaN
//
// for k = 0 .. count-1 in ascending order, each position's input and
// threshold read before its output is written, so the buffers may be the
// same or overlap. Subnormals compare exactly even while the thread reads
// them as zero (DAZ); the thread's mode is restored on return.
//
// Two kernels compute it, with the same result bit for bit: SSE2 (four
// positions at a time) everywhere, and AVX2 (eight at a time) where the CPU
// has it, chosen once when the library loads.
#pragma once

#include <cstdint>

namespace gate {

enum class GateKernel : std::int32_t { kSse2, kAvx2 };

// Runs the gate over `count` positions (nothing when count <= 0) with the
// kernel in use. Allocates nothing and calls nothing. [audio thread]
void GateSamples(const float* in, const float* threshold, float* out, std::int32_t count);

// Whether this CPU and build can run `kernel`.
bool GateKernelAvailable(GateKernel kernel);

// The kernel GateSamples uses: the fastest available unless UseGateKernel
// chose another. [any thread]
GateKernel ActiveGateKernel();

// Makes GateSamples use `kernel` from now on, for tests and benchmarks that
// compare the kernels; false (and no change) when it is not available.
// [any thread, not while another thread runs GateSamples]
bool UseGateKernel(GateKernel kernel);

}  // namespace gate
