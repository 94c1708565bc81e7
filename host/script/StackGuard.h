#pragma once
// Tells whether the current thread's stack is nearly used up, so that deep recursion in the parser or in
// nested engine entries ends in a script error instead of a crash, also on threads with small stacks.

namespace fs {

class StackGuard {
public:
    static bool Low();  // less than the safety margin left
};

} // namespace fs
