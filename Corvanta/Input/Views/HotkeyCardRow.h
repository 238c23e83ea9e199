#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

class HoverFade;

class DashboardSwitch;
class HotkeyManager;
class HotkeyRecorderField;
class KeyboardState;

// The card of one global hotkey on the dashboard's pages: a symbol, the title and subtitle, an
// optional control of the page's, the on/off switch and the recorder field (both named by the
// title for assistive tools, and described by the bound chord). A page marks the row
// it points the user at as highlighted (a success-coloured frame and glow, and a badge when a
// badge text is given). While the hotkey is off, the texts are muted and the recorder is greyed
// and takes no clicks; the switch stays usable. The border fades to the strong colour while the
// pointer is over the card.
//
// The row writes only through its two callbacks (the page's bindings) and is updated in place
// through its setters. Main loop only; the hover fade runs on the loop's clock.
class HotkeyCardRow final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString subtitle;
        std::string icon;  // symbol name
        bool isHighlighted = false;
        std::optional<QString> highlightText;
        bool allowModifiersOnly = false;
    };

    static constexpr std::chrono::milliseconds hoverFade{200};

    // `trailing` (may be null) is placed before the switch and owned by the row; `hotkeys` may be
    // null (nothing to pause while recording).
    HotkeyCardRow(Content content, MainLoop& loop, KeyboardState& keyboard, HotkeyManager* hotkeys,
                  QWidget* trailing = nullptr, QWidget* parent = nullptr);
    ~HotkeyCardRow() override;

    // The two bindings: the switch writes onEnabledChanged, the recorder onKeyChanged.
    std::function<void(bool)> onEnabledChanged;
    std::function<void(const HotkeyConfig&)> onKeyChanged;

    bool isHotkeyEnabled() const { return enabled_; }
    void setHotkeyEnabled(bool enabled);
    HotkeyConfig key() const;
    void setKey(const HotkeyConfig& key);
    void setHighlight(bool highlighted, std::optional<QString> text);

    HotkeyRecorderField* recorderField() const { return recorder_; }
    DashboardSwitch* enabledSwitch() const { return switch_; }
    QWidget* badge() const { return badge_; }
    // The card's rectangle (inside the row's outer padding). At the sides the padding is the room the
    // page's glass cards keep for their shadow, so the card is as wide as theirs.
    QRectF cardRect() const;
    // Gives the recorder a slot at least `width` wide, the recorder at its trailing edge.
    void setRecorderColumnWidth(int width);
    // Gives every row's recorder a slot as wide as the widest of their recorders (one that is
    // recording left out), so that their switches stand in one column.
    static void lineUpSwitches(const std::vector<HotkeyCardRow*>& rows);
    bool isHovering() const;
    // 0 (soft border) … 1 (strong border), on the loop's clock.
    double hoverAmount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyEnabledLook();
    // Gives the switch and the recorder the bound chord as their description.
    void describeChord();
    QRectF textRect() const;
    static QMargins outerPadding();

    MainLoop& loop_;
    Content content_;
    bool enabled_ = true;
    HoverFade* hover_ = nullptr;
    QWidget* trailing_ = nullptr;
    QWidget* badge_ = nullptr;
    DashboardSwitch* switch_ = nullptr;
    HotkeyRecorderField* recorder_ = nullptr;
    QWidget* recorderSlot_ = nullptr;
    QWidget* controls_ = nullptr;
};

}  // namespace corvanta
