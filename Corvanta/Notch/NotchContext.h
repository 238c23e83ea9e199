#pragma once

#include <functional>
#include <memory>

namespace corvanta {

class HotkeyManager;
class MainLoop;
class ScreenProvider;
class StorageManager;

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
    // Seconds on a steady clock for the frame animation; empty: the system's steady clock.
    std::function<double()> clock;
};

}  // namespace corvanta
