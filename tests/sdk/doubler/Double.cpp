#include "Double.h"

// Built with exceptions, this code would name the C++ runtime's unwinding
// support (__gxx_personality_v0): a call the compiler cannot see through
// runs while an object with a destructor lives.
namespace {

float Twice(float sample) { return sample * 2.0f; }
float (*volatile g_twice)(float) = &Twice;

struct Count {
    std::int32_t* done;
    ~Count() { ++*done; }
};

}  // namespace

void Double(const float* in, float* out, std::int32_t count) {
    std::int32_t done = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Count counted{&done};
        out[i] = g_twice(in[i]);
    }
}
