#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>

namespace corvanta {

class DashboardActions;
class FilePicker;
class HistoryConversationService;
class HistoryManager;
class HotkeyManager;
class ImmersivePanelControl;
class Pasteboard;
class KeyboardState;
class MainLoop;
class NotesAccess;
class SystemPermissions;
class PersonaProfileBuilder;
class PollinationsService;
class SettingsChangeRelay;
class SettingsPaneOpener;
class StorageManager;
class SupabaseService;
class SystemDictation;
class TextSelectionControl;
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
    // The account (the profile page and its sheets) and the persona profile maker (the create-role
    // sheet); either may be null, their actions then fail with the not-configured texts.
    std::shared_ptr<SupabaseService> account;
    // The loop the account and persona tasks run on (required by the pages that start them).
    MainLoop* loop = nullptr;
    std::shared_ptr<PersonaProfileBuilder> personas;
    // The History page: the store, the replies and attachment reads (they outlive the page and
    // reach the model through the service), the clipboard and the desktop's file dialog.
    std::shared_ptr<HistoryManager> history;
    std::shared_ptr<HistoryConversationService> historyConversations;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<FilePicker> filePicker;
    // The gateway again, for loads on workers that may outlive the page that started them.
    std::shared_ptr<PollinationsService> sharedGateway;
    // Settings and key changes, once per loop turn: open pages refresh their controls from it.
    std::shared_ptr<SettingsChangeRelay> changes;
    std::shared_ptr<SystemDictation> systemDictation;  // the dictation page's badge

    // ---- The settings pages ----
    std::shared_ptr<SystemPermissions> permissions;
    // The text-selection page's switch starts and stops the running toolbox through it; may be null.
    TextSelectionControl* textSelection = nullptr;
    // Empties the notch assistant's conversations; does nothing while the application has no
    // notch island.
    std::function<void()> clearNotchConversations;
    // The agent's run folders in use now (never cleared away); none when unset.
    std::function<std::set<std::filesystem::path>()> runFoldersInProgress;
    // Shows the hotkeys on/off toast; may be empty.
    std::function<void(bool enabled)> showHotkeyStatus;
    std::shared_ptr<ImmersivePanelControl> immersivePanel;
    std::shared_ptr<NotesAccess> notesAccess;
    // Fired before the termination flush: work a page started and left running stops then.
    std::stop_token applicationStop;
    std::function<void()> openToolManager;
};

}  // namespace corvanta
