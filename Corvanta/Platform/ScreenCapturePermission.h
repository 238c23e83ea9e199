#pragma once

namespace corvanta {

// Whether this process may capture the screen, checked without asking the user. Main loop only.
class ScreenCapturePermission {
public:
    virtual ~ScreenCapturePermission() = default;
    virtual bool preflight() = 0;
};

// X11 lets every client read the screen: the check always passes.
class X11ScreenCapturePermission final : public ScreenCapturePermission {
public:
    bool preflight() override { return true; }
};

}  // namespace corvanta
