#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

#include "TextSelection/TextSelectionAction.h"

namespace corvanta {

// One cell of the toolbox's action grid: a pill with the action's symbol (or a custom tool's badge)
// and its one-line title, elided when the column is narrower. A tap on an enabled button calls
// `onTap` once; a disabled button ignores taps and is drawn at 0.6 opacity. Colours follow the
// widget's palette (the system's label colours). The button never takes the keyboard focus.
class SelectionActionButton final : public QAbstractButton {
public:
    static constexpr double kDisabledOpacity = 0.6;

    SelectionActionButton(TextSelectionAction action, bool isEnglish, bool usesTraditionalChinese, bool isDisabled,
                          std::function<void()> onTap, QWidget* parent = nullptr);

    const TextSelectionAction& action() const { return action_; }
    // The leading mark: the badge text of a custom tool with a badge, else the symbol's glyph.
    const QString& mark() const { return mark_; }
    bool markIsBadge() const { return markIsBadge_; }
    // The title as shown (before eliding).
    const QString& title() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont markFont() const;
    static QFont titleFont();

    TextSelectionAction action_;
    QString mark_;
    bool markIsBadge_ = false;
    QString title_;
    std::function<void()> onTap_;
};

}  // namespace corvanta
