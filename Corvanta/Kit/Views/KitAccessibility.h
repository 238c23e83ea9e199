#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

// How the painted kit shows itself to assistive tools (screen readers reach it over AT-SPI).
namespace corvanta {

// Installs, once per process, the accessibility factory for the kit's painted widgets: a painted
// text is static text (or a heading) named by its text; a button painted directly on
// QAbstractButton is a push button, or a check box with its checked state when checkable, named by
// its accessible name, else its text, else its tooltip, with a press or toggle action. Every painted
// kit widget calls it when it is made, so no caller has to.
void installKitAccessibility();

// Exposes a widget that paints a text of its own as static text named by what `text` gives at the
// time of asking. For painted texts outside the kit; call it before the widget is first shown.
void exposeAsText(QWidget& widget, std::function<QString()> text);

// Marks a painted text as a heading (page and section titles).
void markAsHeading(QWidget& text);
bool isHeading(const QWidget& text);

// Lets a painted button click on Return and Enter as on Space (its focus policy is left as it is).
// Also installs the kit's accessibility.
void makeKeyboardButton(QAbstractButton& button);

// Tells assistive tools that the name shown by `widget` changed.
void announceNameChange(QWidget& widget);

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
// otherwise), checkable ones with their checked state.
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

// A button painted on QAbstractButton, named by its accessible name, else its text, else its
// tooltip: a push button, or a check box when checkable (Qt's AT-SPI bridge has no toggle-button
// role, and a checkable push button there loses its checkable state).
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
};

class SegmentedControl;
class ThemeSwatchCard;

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
// one checked, each picked through its press action.
class SegmentedControlAccessible : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(SegmentedControl* control);
    ~SegmentedControlAccessible() override;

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
