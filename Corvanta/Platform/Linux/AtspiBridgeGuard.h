#pragma once

#include <QAccessible>
#include <QObject>

#include <functional>

class QTextDocument;

namespace corvanta {

class AtspiCallFilter;

// Keeps assistive tools from ending, hanging or acting through Qt's AT-SPI bridge where they
// should not, and gives them an answer to every call.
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
// On every Qt, the filter also passes a call only when its arguments meet what the bridge and the
// accessibles it calls rely on, member by member (one table, read from Qt 6.4.2's code): children,
// actions, rows, columns and cells within the object's current ones, text offsets in the text's own
// UTF-16 units, boundary types AT-SPI knows. A control that is not shown (itself or its window) or
// not enabled takes no action, text, value or focus: a call that answers whether it was done
// answers false, the others are refused. The filter answers itself what the bridge answers wrongly
// or never: every text item before, at or after an offset, of every boundary type, as GTK answers
// it (the bridge looks for a word or sentence boundary past the text's ends for good; a multi-line
// field's lines are the lines its layout shows), the character at an offset, a password field's
// text as its mask (one mask character per character of the secret, in every text call), an
// insertion whose length counts UTF-8 bytes, GrabFocus (bringing the control into view through the
// application), Value.SetCurrentValue as a method, and the application's id. Before a Text or
// Component call is answered, the application settles the layouts around its object, which Qt
// would otherwise finish over several turns of the event loop after a change: a screen reader that
// asks right after a text change is told of (Orca does on every caret move) reads every character
// and line from the one layout the change ends in. Every other message goes to the bridge
// unchanged. The guard applies the filter each time the bridge becomes active, and says once on
// standard error what it did.
//
// Children that come and go in a list (QAccessible::ObjectReorder) are told to assistive tools by
// the guard, in the event's form that libatspi reads: Qt 6.4's bridge sends them in another one,
// which libatspi drops. A password field's text changes are told with its mask in place of the
// characters typed or removed. A field that takes the focus is announced as focused before any caret or
// selection event of it: a line edit that Tab enters selects its text, and tells of that, before
// Qt tells of its focus, and a screen reader then takes the caret event for the focus change and
// reads only the text at the caret.
//
// Make one in the GUI thread once the application object exists, before the event loop runs, and
// keep it while the application runs.
class AtspiBridgeGuard : public QObject, private QAccessible::ActivationObserver {
public:
    // `focusedByTool` (may be empty) is called with the object that an assistive tool's GrabFocus
    // has just focused, for the application to bring it into view as Tab would. `documentOf` (may be
    // empty) gives the document a multi-line field shows (null for other objects), whose layout's
    // lines are the field's lines. `settle` (may be empty) is called with the object of a Text or
    // Component call before it is answered, for the application to lay out now what it would lay
    // out around the object over its next turns: a change's answers (where a character lies, which
    // characters a line holds, where the object is) then come from the layout the change ends in,
    // however soon after it a tool asks.
    explicit AtspiBridgeGuard(std::function<void(QObject&)> focusedByTool = {},
                              std::function<const QTextDocument*(QObject&)> documentOf = {},
                              std::function<void(QObject&)> settle = {});
    ~AtspiBridgeGuard() override;
    AtspiBridgeGuard(const AtspiBridgeGuard&) = delete;
    AtspiBridgeGuard& operator=(const AtspiBridgeGuard&) = delete;

    // Whether the Qt this process runs on needs the checks of the calls' shapes (GetAll,
    // GetBoundedRanges, undeclared members and arguments).
    static bool neededOnRunningQt();

private:
    void accessibilityActiveChanged(bool active) override;
    // Qt's accessibility update handler while the guard lives: tells of changed children through the
    // filter, tells of a field's focus before its caret or selection moves, and hands every other
    // event on.
    static void update(QAccessibleEvent* event);
    // Hands the event on to the handler installed before the guard's, or to the bridge.
    static void handOn(QAccessibleEvent* event);
    // Hands on a password field's text change (inserted, removed or replaced text) with the mask
    // of its texts in their place.
    static void handOnMasked(QAccessibleEvent* event, QAccessibleInterface& field);
    // Puts the filter in front of the bridge's object, when the bridge has one registered that is
    // not filtered yet.
    void apply();

    const std::function<void(QObject&)> focusedByTool_;
    const std::function<const QTextDocument*(QObject&)> documentOf_;
    const std::function<void(QObject&)> settle_;
    bool observing_ = false;
    // The object whose focus was last told, and the one whose focus the guard told before Qt did
    // (Qt's own event for it is then not told again).
    QAccessible::Id focusTold_ = 0;
    QAccessible::Id focusToldEarly_ = 0;
    bool told_ = false;
    // The filter in front of the bridge's object, while there is one (a child of the guard).
    AtspiCallFilter* filter_ = nullptr;
};

}  // namespace corvanta
