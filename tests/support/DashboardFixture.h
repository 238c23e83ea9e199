#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/Published.h"
#include "Localization/UIText.h"
#include "Providers/PollinationsService.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::testing {

// A storage manager in a temporary home, a gateway, and an observer that moves the interface
// language with the settings the way the application shell does (subscribed first, so it runs
// before the dashboard's own observer). Starts in English, not following the system.
class DashboardFixture {
public:
    DashboardFixture() {
        languageObserver_ = storage->subscribeSettings(
            [](const AppSettings& settings) { uitext::setCurrentLanguage(effectiveLanguageOrEnglish(settings)); });
        change([](AppSettings& settings) {
            settings.followSystemLanguage = false;
            settings.appLanguage = "en";
        });
    }
    ~DashboardFixture() { uitext::setCurrentLanguage(AppLanguage::en); }

    void change(const std::function<void(AppSettings&)>& edit) { storage->updateSettings(edit); }
    const AppSettings& settings() const { return storage->settings(); }

    // Whether the defaults file holds `expected` in the settings field once the pending save has
    // run (waiting up to two seconds for the save queue).
    bool savedAs(const std::string& key, const nlohmann::json& expected) {
        loop.advance(StorageManager::kSaveDelay);
        const std::filesystem::path file = storage->paths().defaultsFile();
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (std::filesystem::exists(file)) {
                const auto stored = nlohmann::json::parse(TempDir::read(file), nullptr, false);
                if (!stored.is_discarded() && stored.contains("ostaveil.settings")) {
                    const auto& record = stored["ostaveil.settings"];
                    if (record.contains(key) && record[key] == expected) return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    PollinationsService gateway;

private:
    Subscription languageObserver_;
};

}  // namespace corvanta::testing
