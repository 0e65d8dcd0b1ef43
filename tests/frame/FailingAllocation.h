// Lets a test make the program's nothrow operator new fail, to show what
// code that allocates that way does without memory. Only nothrow allocations
// fail; everything else allocates as usual.
#pragma once

namespace frame_test {

// While one lives, every nothrow operator new in this thread answers null.
class FailingAllocation {
public:
    FailingAllocation();
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace frame_test
