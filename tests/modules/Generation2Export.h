// How the generation-2 test libraries mark their two exports.
#pragma once

#if defined(_WIN32)
#define TEST_MODULE_EXPORT
#else
#define TEST_MODULE_EXPORT __attribute__((visibility("default")))
#endif
