#pragma once

#include "Platform/Updater.h"

namespace corvanta {

// Linux builds are updated by whoever installed them (the package manager or a new checkout); the
// application itself never downloads or runs an update.
class UnavailableUpdater final : public Updater {
public:
    static constexpr const char* message = "Updates are not available on this system.";

    std::string checkForUpdates() override { return message; }
    void checkForUpdatesInBackground() override {}
};

}  // namespace corvanta
