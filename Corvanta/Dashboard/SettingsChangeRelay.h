#pragma once

#include <functional>
#include <memory>

#include "Foundation/Published.h"

namespace corvanta {

class MainLoop;
class StorageManager;

// Tells the open settings pages that the settings or a user-defaults entry changed, once per loop
// turn however many writes that turn made, and after the writes (the storage manager announces a
// change before it applies it). Pages refresh their controls in place from it. Main loop only.
class SettingsChangeRelay {
public:
    SettingsChangeRelay(StorageManager& storage, MainLoop& loop);
    ~SettingsChangeRelay();
    SettingsChangeRelay(const SettingsChangeRelay&) = delete;
    SettingsChangeRelay& operator=(const SettingsChangeRelay&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> handler);
    MainLoop& loop() const { return loop_; }

private:
    void announced();

    MainLoop& loop_;
    Notifier changes_;
    bool pending_ = false;
    std::shared_ptr<SettingsChangeRelay*> self_;
    Subscription storageSubscription_;
};

}  // namespace corvanta
