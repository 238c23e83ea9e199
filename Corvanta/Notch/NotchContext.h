#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Notch/NotchAssistantPipeline.h"

class QWidget;

namespace corvanta {

class HistoryManager;
class HotkeyManager;
class ImmersivePanelControl;
class MainLoop;
class NotesManager;
class NotesScripting;
class Pasteboard;
class UrlOpener;
class ScreenProvider;
class StorageManager;
class TextSelectionControl;

// The services the notch island's controller and views reach, filled by the composition root
// (views never see it). The services outlive the island; what a test leaves empty is not used.
struct NotchContext {
    MainLoop* loop = nullptr;
    std::shared_ptr<StorageManager> storage;  // settings, the background picture, the data folder
    // Escape collapses a pinned island; without it Escape does nothing (the pin still collapses).
    HotkeyManager* hotkeys = nullptr;
    std::shared_ptr<ScreenProvider> screens;
    // Whether a compositing manager runs (translucent corners need one); empty: assume one.
    std::function<bool()> compositingActive;
    // Asks the application to open or front the dashboard.
    std::function<void()> openDashboard;
    // Shows the "Hotkeys Enabled/Disabled" toast; empty: no toast.
    std::function<void(bool enabled)> showHotkeyStatus;
    // Starts and stops the text-selection toolbox; null: its switch only writes the setting.
    TextSelectionControl* textSelection = nullptr;
    // The floating mini chat panel its switch shows and hides; null: the switch is disabled.
    std::shared_ptr<ImmersivePanelControl> immersivePanel;
    // Seconds on a steady clock for the frame animation; empty: the system's steady clock.
    std::function<double()> clock;
    // The assistant's services.
    NotchAssistantServices assistant;
    // The notes: the notes tab's store and the assistant's context (none: the tab keeps its
    // placeholder and the assistant has no notes); and the scripts of the desktop's notes
    // application (none: Sync and Import do nothing).
    std::shared_ptr<NotesManager> notesManager;
    std::shared_ptr<NotesScripting> notesScripting;
    // Copies of replies, and the files of Vodiro runs opened with their default application.
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<UrlOpener> urlOpener;
    // The recorded interactions the history and gallery tabs show; null: both tabs stay empty.
    std::shared_ptr<HistoryManager> history;
    // Shows the assistant's picture picker above `parent` and reports the chosen file (or none)
    // once; empty: the system file dialog.
    std::function<void(QWidget* parent, std::function<void(std::optional<std::filesystem::path>)> done)> imageImporter;
    // Backup and restore of the configured Vodiro workspace (a backup folder or the service's
    // message when `ok`, the error's description otherwise; `done` runs on the loop), and whether a
    // run holds the workspace. Empty: Vodiro cards offer no Backup and Redo.
    std::function<void(std::function<void(bool ok, std::string text)> done)> backupWorkspace;
    std::function<void(std::string backupPath, std::function<void(bool ok, std::string text)> done)> restoreWorkspace;
    std::function<bool()> workspaceBusy;
};

}  // namespace corvanta
