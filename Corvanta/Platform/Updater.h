#pragma once

#include <string>

namespace corvanta {

// The application's self-updater. Created with the application; it may start its own schedule at
// once.
class Updater {
public:
    virtual ~Updater() = default;

    // A check the user asked for (the menu's "Check for Updates…"). Returns the text to show the
    // user about the outcome.
    virtual std::string checkForUpdates() = 0;
    // A quiet check at launch; shows nothing unless an update is found.
    virtual void checkForUpdatesInBackground() = 0;
};

}  // namespace corvanta
