#include "Dashboard/SettingsChangeRelay.h"

#include "Foundation/MainLoop.h"
#include "Storage/StorageManager.h"

namespace corvanta {

SettingsChangeRelay::SettingsChangeRelay(StorageManager& storage, MainLoop& loop)
    : loop_(loop), self_(std::make_shared<SettingsChangeRelay*>(this)) {
    storageSubscription_ = storage.subscribeChanges([this] { announced(); });
}

SettingsChangeRelay::~SettingsChangeRelay() = default;

Subscription SettingsChangeRelay::subscribe(std::function<void()> handler) {
    return changes_.subscribe(std::move(handler));
}

void SettingsChangeRelay::announced() {
    if (std::exchange(pending_, true)) return;
    loop_.post([guard = std::weak_ptr<SettingsChangeRelay*>(self_)] {
        const auto self = guard.lock();
        if (!self) return;
        (*self)->pending_ = false;
        (*self)->changes_.notify();
    });
}

}  // namespace corvanta
