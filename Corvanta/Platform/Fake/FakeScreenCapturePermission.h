#pragma once

#include "Platform/ScreenCapturePermission.h"

namespace corvanta {

// A permission a test grants or denies; counts the checks.
class FakeScreenCapturePermission final : public ScreenCapturePermission {
public:
    bool preflight() override {
        ++checks;
        return granted;
    }

    bool granted = true;
    int checks = 0;
};

}  // namespace corvanta
