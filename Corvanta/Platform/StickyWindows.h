#pragma once

#include <cstdint>

namespace corvanta {

// Marks a top-level window to show on every workspace of the desktop (Linux: EWMH). Called with
// the window's native id after it was created and before it is first shown. Main loop only.
class StickyWindows {
public:
    virtual ~StickyWindows() = default;
    virtual void makeSticky(std::uint64_t nativeWindowId) = 0;
};

}  // namespace corvanta
