#include "TextSelection/Views/SelectionActionButton.h"

#include <QPainter>
#include <QPainterPath>

#include "Foundation/GuiKit.h"
#include "Kit/Views/KitAccessibility.h"
#include "TextSelection/ToolboxViewRules.h"

namespace corvanta {

namespace {

constexpr int kPaddingX = 8;
constexpr int kPaddingY = 6;
constexpr int kSpacing = 6;
constexpr double kCornerRadius = 8;

}  // namespace

SelectionActionButton::SelectionActionButton(TextSelectionAction action, bool isEnglish, bool usesTraditionalChinese,
                                             bool isDisabled, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)), onTap_(std::move(onTap)) {
    const TextSelectionToolboxItem* tool = action_.customTool();
    const std::optional<std::string> badge = tool != nullptr ? tool->badgeText() : std::nullopt;
    markIsBadge_ = badge.has_value();
    mark_ = markIsBadge_ ? QString::fromStdString(*badge) : symbolGlyph(action_.symbolName());
    title_ = QString::fromStdString(toolboxLocalized(action_.title(isEnglish), usesTraditionalChinese));
    // The title is not given to QAbstractButton::setText, which would grab an Alt shortcut for an
    // '&' in a user's tool title.
    setAccessibleName(title_);
    makeKeyboardButton(*this);
    // Reached with Tab; a click leaves the keyboard focus with the application the text is in.
    setFocusPolicy(Qt::TabFocus);
    // The grid's column decides the width: the button fills it and elides its title.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    setDisabled(isDisabled);
}

QFont SelectionActionButton::markFont() const { return systemPixelFont(markIsBadge_ ? 12 : 11, QFont::Normal); }

QFont SelectionActionButton::titleFont() { return systemPixelFont(11, QFont::DemiBold); }

QSize SelectionActionButton::sizeHint() const {
    const QFontMetrics markMetrics(markFont());
    const QFontMetrics titleMetrics(titleFont());
    const int width = kPaddingX * 2 + markMetrics.horizontalAdvance(mark_) + kSpacing +
                      titleMetrics.horizontalAdvance(title_);
    const int height = kPaddingY * 2 + std::max(markMetrics.height(), titleMetrics.height());
    return {width, height};
}

QSize SelectionActionButton::minimumSizeHint() const {
    return {kPaddingX * 2 + QFontMetrics(markFont()).horizontalAdvance(mark_), sizeHint().height()};
}

void SelectionActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);

    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(pill, QColor(255, 255, 255, 31));

    // Mark and title in one centred row; the title gives way (elided) when the pill is narrow.
    const QColor foreground = palette().color(QPalette::Active, QPalette::WindowText);
    painter.setPen(foreground);
    const QFont mark = markFont();
    const QFont title = titleFont();
    const int markWidth = QFontMetrics(mark).horizontalAdvance(mark_);
    const int room = std::max(0, width() - kPaddingX * 2 - markWidth - kSpacing);
    const QFontMetrics titleMetrics(title);
    const QString shown = titleMetrics.elidedText(title_, Qt::ElideRight, room);
    const int rowWidth = markWidth + kSpacing + titleMetrics.horizontalAdvance(shown);
    int x = std::max(kPaddingX, (width() - rowWidth) / 2);
    const QRect row(0, kPaddingY, width(), height() - kPaddingY * 2);

    painter.setFont(mark);
    painter.drawText(QRect(x, row.y(), markWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft, mark_);
    x += markWidth + kSpacing;
    painter.setFont(title);
    painter.drawText(QRect(x, row.y(), width() - kPaddingX - x, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
}

}  // namespace corvanta
