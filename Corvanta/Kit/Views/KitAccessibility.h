#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QPainter;
class QPainterPath;
class QWidget;

namespace corvanta {
class SegmentedControl;
}

// How the painted kit shows itself to assistive tools (screen readers reach it over AT-SPI).
namespace corvanta {

// Installs, once per process, the accessibility factory for the kit's painted widgets: a painted
// text is static text (or a heading) named by its text; a button painted directly on
// QAbstractButton is a push button, or a check box with its checked state when checkable, named by
// its accessible name, else its text, else its tooltip, with a press or toggle action. Every painted
// kit widget calls it when it is made, so no caller has to. Once the application object exists it
// also keeps the control that the keyboard focuses (Tab, Shift+Tab, a shortcut) in view inside
// every scroll area that holds it, with the margin the area keeps for Tab within it, wherever the
// focus came from.
void installKitAccessibility();

// Exposes a widget that paints a text of its own as static text named by what `text` gives at the
// time of asking. For painted texts outside the kit; call it before the widget is first shown.
void exposeAsText(QWidget& widget, std::function<QString()> text);

// Makes a painted widget outside the kit that acts on a click (a pill, a status button) a push
// button to assistive tools, named by what `name` gives at the time of asking and pressed through
// `press`; it joins the Tab order (keeping a click focus it had), Space, Return and Enter press it,
// and it shows the focus ring. Call it before the widget is first shown.
void exposeAsButton(QWidget& widget, std::function<QString()> name, std::function<void()> press);

// Marks a painted text as a heading (page and section titles).
void markAsHeading(QWidget& text);
bool isHeading(const QWidget& text);

// Lets a painted button click on Return and Enter as on Space (its focus policy is left as it is)
// and draws the focus ring on it while it has the keyboard focus. Also installs the kit's
// accessibility.
void makeKeyboardButton(QAbstractButton& button);

// Enables or disables `control`. Before a control that holds the focus (or holds the focused
// control) is disabled, the focus moves to `fallback` when that can take it: Qt would otherwise pass
// it to the next control in the Tab order, which the user's next key then operates unawares (a
// Close button after a disabled Send). Focus that the keyboard gave moves as such, so the fallback
// shows its focus ring.
void setEnabledKeepingFocus(QWidget& control, bool enabled, QWidget& fallback);

// Gives `widget` the focus, as the keyboard gave it (it shows its focus ring) when `byKeyboard`;
// either way a field does not select its text as Tab would make it.
void giveFocus(QWidget& widget, bool byKeyboard);

// Makes a button of Qt's own kinds (a push or tool button drawn as a switch or a toggle chip)
// checkable, read by assistive tools as a check box with its checked state, as the kit's painted
// switches are, and a keyboard button as makeKeyboardButton() makes it. Qt's own interface for such
// a button keeps the push-button role, under which the state is lost on the way to AT-SPI. Call it
// before the button is first shown; the owner keeps the checked state in step with what it shows.
void makeToggleButton(QAbstractButton& button);

// Draws the kit's focus ring over a painted widget while it holds the focus that the keyboard gave
// it (Tab, Backtab or a shortcut); a click that focuses it shows no ring. The ring follows `shape`
// (its outer edge, in the widget's coordinates) when given, else the widget's rounded bounds. With
// a `host` (an ancestor that frames the widget, such as a field's glass round its editor) the ring
// is drawn over the host instead, and `shape` is in the host's coordinates.
void showFocusRing(QWidget& widget, std::function<QPainterPath()> shape = {}, QWidget* host = nullptr);
// How far the focus ring reaches inside its outline: an outer and an inner band of half of it each.
inline constexpr int kFocusRingWidth = 4;
// Paints the kit's focus ring inside `outline`: a band in the look's text tone along the outline
// and a band of the opposite tone inside it, so that the ring keeps a contrast of at least 3:1 to
// the control it marks and to what lies around it, whatever their colours.
void paintFocusRing(QPainter& painter, const QPainterPath& outline);
// Keeps track of how `widget` got its focus, for a widget that paints its own focus ring when
// hasKeyboardFocus() says so (the kit's ring is then not drawn over it).
void trackKeyboardFocus(QWidget& widget);
// Whether `widget` holds the focus that the keyboard gave it, so its ring shows.
bool hasKeyboardFocus(const QWidget& widget);
// Whether the keyboard gave `widget` the focus that it holds in its window, also while another
// window (a menu) is active.
bool keyboardGaveFocus(const QWidget& widget);

// Makes a painted button one of a set of exclusive choices (the provider picker): checkable, and a
// radio button to assistive tools, checked while it is the chosen one. Qt's AT-SPI bridge carries a
// change of the checked state to assistive tools, where a change of the selected state is lost. The
// owner keeps the checked state in step with what it shows.
void makeChoiceButton(QAbstractButton& button);

// Makes a painted button one of a set of tabs that switch what a window shows (the dashboard's
// sidebar items, the island's module tabs, the tour's features): a page tab to assistive tools,
// selectable, and selected while setTabSelected() says so.
void makePageTab(QAbstractButton& button);
// Records whether a page tab is the current one, and tells assistive tools when that changes.
void setTabSelected(QAbstractButton& button, bool selected);

// Names a window that shows no title for assistive tools, which read it as a window (a frame) by
// `name` when it opens. Call it before the window is first shown; renaming it later with
// nameForTools() keeps it a window.
void nameWindow(QWidget& window, const QString& name);

// Gives `widget` the accessible name `name`. Assistive tools hear of a name change only when the
// name differs from the one it has (QWidget::setAccessibleName() announces every call, so a view
// that sets its names on each refresh would flood a screen reader at every keystroke).
void nameForTools(QWidget& widget, const QString& name);

// Makes `group` a group to assistive tools (a panel on AT-SPI) named `name` and described by
// `description`, such as the step a guide shows: a screen reader reads the group's name as the
// focus enters it. Call it again as they change; assistive tools hear only of a name or a
// description that differs from the one the group has.
void nameGroup(QWidget& group, const QString& name, const QString& description);

// Whether an assistive tool's action on `control` may run: it is enabled and shown to the user
// (itself and every widget above it, up to its window, shown). A control on a page or step that is
// not shown, or in a hidden window, takes no action and offers none.
bool actsForTools(const QWidget& control);

// Scrolls every scroll area that holds `control` so that it shows, innermost first, with the margin
// the area keeps for Tab: what Tab does for the control it focuses, and what an assistive tool's
// focus on a control gets.
void bringIntoView(QWidget& control);

// Makes a column of page tabs one Tab stop: Tab reaches the item that last held the focus, at first
// the selected one; Up and Down move the focus among the items (their order here), which a
// screen reader follows.
void makeOneTabStop(std::vector<QAbstractButton*> items);

// The first control inside `area` that Tab reaches (shown, enabled, taking Tab), if any.
QWidget* firstTabStopIn(QWidget& area);

// Tells assistive tools that the name shown by `widget` changed.
void announceNameChange(QWidget& widget);

// Tells assistive tools that a segmented control's choice moved from segment `previous` to
// `current`: each segment's checked state changed, and the control's name, which ends in the
// choice, changed with it.
void announceSegmentChange(SegmentedControl& control, int previous, int current);

// Has assistive tools speak `text` without moving the focus (an answer that arrives in a chat): a
// notification inside `host` that takes `text` as its name shows anew, which screen readers read out
// whatever holds the focus. The notification stays in the tree with the last text spoken.
void announce(QWidget& host, const QString& text);

// The rows of a list that makes widgets only for the rows near its visible part.
struct ListRows {
    std::function<int()> count;
    // The row's name, what a screen reader reads for it.
    std::function<QString(int)> name;
    // Where the row lies, in the list widget's coordinates.
    std::function<QRect(int)> place;
    // The row's widget while it is made, else null.
    std::function<QWidget*(int)> widget;
};
// Exposes `list` as a list whose items are all of its rows, made or not, so that a screen reader
// reaches each of them: an item is named by its row, lies where the row lies (off screen while
// outside the visible part), and holds the controls of the row's widget while it is made. Tell
// assistive tools of rows added or removed with announceRowsChanged(). `name` names the list.
void exposeAsList(QWidget& list, std::function<QString()> name, ListRows rows);
void announceRowsChanged(QWidget& list);

// A painted text: static text (a heading when marked) whose name is its text.
class PaintedTextAccessible : public QAccessibleWidget {
public:
    PaintedTextAccessible(QWidget* widget, std::function<QString()> text);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;

private:
    std::function<QString()> text_;
};

// A painted control pressed through its first action (toggle for a checkable one, press
// otherwise), checkable ones with their checked state. It offers and runs its actions only while
// actsForTools() holds for it.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, QAccessible::Role role);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

protected:
    virtual bool isCheckable() const = 0;
    virtual bool isChecked() const = 0;
    virtual void press() = 0;
    // The name of the action press() runs.
    virtual QString pressName() const { return isCheckable() ? toggleAction() : pressAction(); }
};

// A button painted on QAbstractButton (or made a toggle button), named by its accessible name, else
// its text, else its tooltip: a page tab when made one (selected while current), a push button, or
// a check box when checkable (Qt's AT-SPI bridge has no toggle-button role, and a checkable push
// button there loses its checkable state).
class PaintedButtonAccessible : public PressableAccessible {
public:
    explicit PaintedButtonAccessible(QAbstractButton* button);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

protected:
    bool isCheckable() const override;
    bool isChecked() const override;
    void press() override;

private:
    QAbstractButton* button() const;
    bool isPageTab() const;
};

class ThemeSwatchCard;
class ValueSlider;

// A value slider: a slider whose value text is what its label shows, and whose current value,
// minimum, maximum and step are in the units of that text (the number it shows, one step of its
// last digit); a value set in those units moves the slider as the user would.
class ValueSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueSliderAccessible(ValueSlider* slider);

    QString text(QAccessible::Text kind) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    ValueSlider* slider() const;
};

// A look's swatch: a radio button named by the look, checked while it is the current one.
class ThemeSwatchAccessible : public PressableAccessible {
public:
    explicit ThemeSwatchAccessible(ThemeSwatchCard* card);

    QString text(QAccessible::Text kind) const override;

protected:
    bool isCheckable() const override { return true; }
    bool isChecked() const override;
    void press() override;
    QString pressName() const override { return pressAction(); }

private:
    ThemeSwatchCard* card() const;
};

// A segmented control: a group whose children are its segments, radio buttons with the current
// one checked, each picked through its press action (the arrow keys move the choice).
class SegmentedControlAccessible : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(SegmentedControl* control);
    ~SegmentedControlAccessible() override;

    // Its accessible name and the current choice ("Model Preference: Speed"), so that the focus
    // reaching it reads what is chosen.
    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    SegmentedControl* control() const;

    // The segments' interfaces, made on first use and registered with Qt's accessibility cache.
    mutable std::vector<QAccessible::Id> segments_;
};

}  // namespace corvanta
