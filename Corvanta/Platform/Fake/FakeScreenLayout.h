#pragma once

#include "Platform/ScreenLayout.h"

namespace corvanta {

// Screens a test lays out, the primary first. Main loop only.
class FakeScreenLayout final : public ScreenLayout {
public:
    FakeScreenLayout() = default;
    explicit FakeScreenLayout(std::vector<ScreenInfo> list) : layout(std::move(list)) {}
    std::vector<ScreenInfo> screens() override { return layout; }

    std::vector<ScreenInfo> layout;
};

}  // namespace corvanta
