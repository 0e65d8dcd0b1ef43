/*
 * Defines the static pointer through which FakeHost::Callback reaches the active host.
 */
#include "FakeHost.h"

namespace frame_test {
FakeHost* FakeHost::current = nullptr;
}
