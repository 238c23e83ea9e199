#include "Account/ActivationPush.h"

namespace corvanta {

ActivationPush::Pushed ActivationPush::current() const {
    const AppSettings& settings = storage_->settings();
    return {settings.supabaseUserId, settings.supabaseUserEmail, settings.userDisplayName};
}

void ActivationPush::applicationBecameActive() {
    if (running_.isRunning()) return;
    const Pushed values = current();
    const std::chrono::milliseconds now = loop_.now();
    if (last_->values == values && now - last_->at < kQuietPeriod) return;
    running_ = spawn(loop_, service_.refreshUser(), [record = last_, values, now](Outcome<void> outcome) {
        if (!outcome.succeeded()) return;  // ignored; the next activation tries again
        record->values = values;
        record->at = now;
    });
}

}  // namespace corvanta
