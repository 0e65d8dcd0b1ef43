// A library that loads but offers no module entry.
#include <cstdint>

#if defined(_WIN32)
#define HOST_TEST_EXPORT __declspec(dllexport)
#else
#define HOST_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" HOST_TEST_EXPORT std::int32_t host_test_answer() { return 42; }
