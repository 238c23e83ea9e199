#pragma once

#include <functional>

#include "Foundation/Published.h"

namespace corvanta {

// What the settings pages need of the floating mini chat panel: whether it is shown (published,
// so a page follows the panel when the hotkey or the panel itself opens or closes it), and a way
// to show or hide it. Main loop only.
class ImmersivePanelControl {
public:
    virtual ~ImmersivePanelControl() = default;

    virtual bool isActive() const = 0;
    // Hands the current state to `callback` at once, then every state published afterwards.
    [[nodiscard]] virtual Subscription subscribeActive(std::function<void(bool)> callback) = 0;
    virtual void showImmersivePanel() = 0;
    virtual void hideImmersivePanel() = 0;
};

// Stands in while the application has no panel window: it only keeps the published state, so
// the switch and the hotkey stay consistent with each other.
class DetachedImmersivePanel final : public ImmersivePanelControl {
public:
    bool isActive() const override { return active_.value(); }
    Subscription subscribeActive(std::function<void(bool)> callback) override {
        return active_.subscribe(std::move(callback));
    }
    void showImmersivePanel() override { active_.set(true); }
    void hideImmersivePanel() override { active_.set(false); }

private:
    Published<bool> active_{false};
};

}  // namespace corvanta
