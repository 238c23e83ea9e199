#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Account/SupabaseService.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"

namespace corvanta {

// Pushes the locally held profile to the account each time the application becomes active,
// ignoring failure. The desktop reports the application active again at every focus change back
// into its windows, so a push runs only when none is running and the values (user id, e-mail,
// display name) differ from the last successful push, or that push is older than kQuietPeriod.
// Main loop only; the service must outlive it.
class ActivationPush {
public:
    static constexpr std::chrono::minutes kQuietPeriod{10};

    ActivationPush(MainLoop& loop, SupabaseService& service, std::shared_ptr<StorageManager> storage)
        : loop_(loop), service_(service), storage_(std::move(storage)) {}
    ActivationPush(const ActivationPush&) = delete;
    ActivationPush& operator=(const ActivationPush&) = delete;
    ~ActivationPush() { running_.cancel(); }

    void applicationBecameActive();
    bool running() const { return running_.isRunning(); }

private:
    struct Pushed {
        std::string userId;
        std::string email;
        std::string displayName;
        friend bool operator==(const Pushed&, const Pushed&) = default;
    };
    Pushed current() const;

    MainLoop& loop_;
    SupabaseService& service_;
    std::shared_ptr<StorageManager> storage_;
    struct Record {
        std::optional<Pushed> values;
        std::chrono::milliseconds at{0};
    };
    TaskHandle running_;
    // Shared with the completion of a push, which may arrive after this object is gone.
    std::shared_ptr<Record> last_ = std::make_shared<Record>();
};

}  // namespace corvanta
