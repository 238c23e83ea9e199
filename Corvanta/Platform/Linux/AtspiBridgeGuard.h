#pragma once

#include <QAccessible>
#include <QObject>

namespace corvanta {

class AtspiCallFilter;

// Keeps assistive tools from ending, hanging or acting through Qt's AT-SPI bridge where they
// should not.
//
// Qt 6.4's bridge reads the arguments a call should carry without looking whether it carries them
// or what they hold: org.freedesktop.DBus.Properties.GetAll (one argument, the bridge reads two), a
// Properties member other than Get, Set and GetAll, a Properties.Get of a name that the bridge turns
// into a method with more arguments (Text.RangeExtents) or a method called with too few or other
// arguments crashes the process (QTBUG-107897, GetAll fixed in a later Qt; the guard takes 6.5 as
// the first Qt with the fix). Text.GetBoundedRanges never answers there (its answer's type is not
// registered). Before Qt 6.5 the guard puts a filter in front of the bridge's object on the
// accessibility bus that takes only the calls the bridge declares for the object, with the
// arguments it declares (types and count); it answers GetAll from the bridge's own Get and
// GetBoundedRanges itself.
//
// On every Qt, the filter also refuses what the bridge does not check on any release the guard
// knows: a table cell outside the table (the bridge uses the cell it did not find), a text offset
// or range outside the text (a range to INT_MAX loops for good, an insertion there fills memory),
// and any action on an accessible of a hidden window. Every other message goes to the bridge
// unchanged. The guard applies the filter each time the bridge becomes active, and says once on
// standard error what it did.
//
// Make one in the GUI thread once the application object exists, before the event loop runs, and
// keep it while the application runs.
class AtspiBridgeGuard : public QObject, private QAccessible::ActivationObserver {
public:
    AtspiBridgeGuard();
    ~AtspiBridgeGuard() override;
    AtspiBridgeGuard(const AtspiBridgeGuard&) = delete;
    AtspiBridgeGuard& operator=(const AtspiBridgeGuard&) = delete;

    // Whether the Qt this process runs on needs the checks of the calls' shapes (GetAll,
    // GetBoundedRanges, undeclared members and arguments).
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
