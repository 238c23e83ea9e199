#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>

#include "Foundation/Published.h"
#include "Notch/NotchHotkeysModel.h"

class QVariantAnimation;
class QLabel;

namespace corvanta {

// A painted on/off switch: a 44 × 26 track, green when on and red at 60 % when off, with a white
// knob 9 points right (on) or left (off) of the centre. The knob springs to its side on every
// change while the switch is visible. A tap only reports; the owner decides the new value. It is
// checkable, checked while on, so assistive tools read it as a check box with its state and hear
// each change.
class NotchSwitch final : public QAbstractButton {
public:
    static constexpr double kSpringResponse = 0.2;
    static constexpr double kSpringDamping = 0.825;

    explicit NotchSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    // 0 with the knob on the left, 1 on the right (in between while it moves).
    double knobProgress() const { return knob_; }
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A tap leaves the state to the owner, who sets it through setOn().
    void nextCheckState() override {}

private:
    double knob_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

// One labelled switch: the title at the left (12 points, medium, the palette's primary text) and
// the switch at the trailing edge. It shows what its binding reads and, when tapped, writes the
// negation through the binding; refresh() shows a value published anew.
class NotchToggleLine final : public QWidget {
public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    NotchToggleLine(const QString& title, Binding isOn, QWidget* parent = nullptr);

    void refresh();
    NotchSwitch* toggle() const { return toggle_; }
    QLabel* titleLabel() const { return title_; }

private:
    Binding isOn_;
    QLabel* title_ = nullptr;
    NotchSwitch* toggle_ = nullptr;
};

// The island's hotkeys tab: five labelled switches that follow the live settings and act at once.
class NotchHotkeysTab final : public QWidget {
public:
    NotchHotkeysTab(NotchHotkeysModel& model, bool isEnglish, QWidget* parent = nullptr);
    ~NotchHotkeysTab() override;

    NotchSwitch* toggle(NotchHotkeyRow row) const { return lines_.at(row)->toggle(); }
    QLabel* titleLabel(NotchHotkeyRow row) const { return lines_.at(row)->titleLabel(); }

private:
    void refresh();

    NotchHotkeysModel& model_;
    std::map<NotchHotkeyRow, NotchToggleLine*> lines_;
    Subscription subscription_;
};

}  // namespace corvanta
