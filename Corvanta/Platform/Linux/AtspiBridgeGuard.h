#pragma once

#include <QAccessible>
#include <QObject>

namespace corvanta {

class AtspiCallFilter;

// Keeps assistive tools from ending the process through Qt's AT-SPI bridge.
//
// Qt 6.4's bridge reads the arguments a call should carry without looking whether it carries them:
// org.freedesktop.DBus.Properties.GetAll (one argument, the bridge reads two) or a method called
// with too few arguments crashes the process (QTBUG-107897, GetAll fixed in a later Qt; the guard
// takes 6.5 as the first Qt with the fix). Tools built on zbus read properties with GetAll. Before
// Qt 6.5 the guard puts a filter in front of the bridge's object on the accessibility bus: the
// filter answers GetAll itself from the bridge's own Get, refuses a call that lacks arguments, and
// hands every other message to the bridge unchanged. It does so each time the bridge becomes
// active, and says once on standard error what it did. On a later Qt it does nothing.
//
// Make one in the GUI thread once the application object exists, before the event loop runs, and
// keep it while the application runs.
class AtspiBridgeGuard : public QObject, private QAccessible::ActivationObserver {
public:
    AtspiBridgeGuard();
    ~AtspiBridgeGuard() override;
    AtspiBridgeGuard(const AtspiBridgeGuard&) = delete;
    AtspiBridgeGuard& operator=(const AtspiBridgeGuard&) = delete;

    // Whether the Qt this process runs on needs the guard.
    static bool neededOnRunningQt();

private:
    void accessibilityActiveChanged(bool active) override;
    // Puts the filter in front of the bridge's object, when the bridge has one registered that is
    // not filtered yet.
    void apply();

    bool observing_ = false;
    bool told_ = false;
    // The filter in front of the bridge's object, while there is one (a child of the guard).
    AtspiCallFilter* filter_ = nullptr;
};

}  // namespace corvanta
