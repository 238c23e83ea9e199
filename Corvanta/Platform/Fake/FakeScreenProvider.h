#pragma once

#include "Platform/ScreenProvider.h"

namespace corvanta {

// Screens a test sets by hand; every change of the main screen notifies the subscribers.
class FakeScreenProvider : public ScreenProvider {
public:
    explicit FakeScreenProvider(std::optional<QRectF> main = std::nullopt) : main_(main) {}

    std::optional<QRectF> mainScreenFrame() const override { return main_; }
    Subscription subscribeChanges(std::function<void()> callback) override {
        return changes_.subscribe(std::move(callback));
    }

    void setMainScreen(std::optional<QRectF> main) {
        main_ = main;
        changes_.notify();
    }

private:
    std::optional<QRectF> main_;
    Notifier changes_;
};

}  // namespace corvanta
