#pragma once

#include <string>

#include "Platform/Updater.h"

namespace corvanta {

// Counts the checks and answers a scripted text.
class FakeUpdater final : public Updater {
public:
    std::string answer = "No update";
    int userChecks = 0;
    int backgroundChecks = 0;

    std::string checkForUpdates() override {
        ++userChecks;
        return answer;
    }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

}  // namespace corvanta
