#pragma once

#include <memory>

namespace corvanta {

class DashboardActions;
class HotkeyManager;
class KeyboardState;
class PollinationsService;
class SettingsPaneOpener;
class StorageManager;
class UrlOpener;

// The services the dashboard's pages and widgets reach, handed to them by the application shell
// (views never see the composition root). The shell keeps every service alive longer than any
// dashboard window; the plain pointers are never null in the running application, tests set what
// they use.
struct DashboardContext {
    std::shared_ptr<StorageManager> storage;
    HotkeyManager* hotkeys = nullptr;
    PollinationsService* gateway = nullptr;
    std::shared_ptr<KeyboardState> keyboardState;
    std::shared_ptr<SettingsPaneOpener> paneOpener;
    std::shared_ptr<UrlOpener> urlOpener;  // folders and web pages
    DashboardActions* actions = nullptr;
};

}  // namespace corvanta
