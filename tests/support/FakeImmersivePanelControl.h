#pragma once

#include <string>
#include <vector>

#include "Immersive/ImmersivePanelControl.h"

namespace corvanta::testing {

// A panel that records the show and hide calls and can be opened or closed "elsewhere" (by the
// hotkey, by the panel itself) with setActiveElsewhere().
class FakeImmersivePanelControl final : public ImmersivePanelControl {
public:
    bool isActive() const override { return active_.value(); }
    Subscription subscribeActive(std::function<void(bool)> callback) override {
        return active_.subscribe(std::move(callback));
    }
    void showImmersivePanel() override {
        calls.emplace_back("show");
        active_.set(true);
    }
    void hideImmersivePanel() override {
        calls.emplace_back("hide");
        active_.set(false);
    }
    void setActiveElsewhere(bool active) { active_.set(active); }

    std::vector<std::string> calls;

private:
    Published<bool> active_{false};
};

}  // namespace corvanta::testing
