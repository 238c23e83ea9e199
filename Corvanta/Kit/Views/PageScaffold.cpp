#include "Kit/Views/PageScaffold.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"

namespace corvanta {

// ---- PageScroll -------------------------------------------------------------------------------

namespace {

// The scrolled column. A scroll area keeps its widget at least as tall as the widget's minimum
// height, and the minimum height of content whose height follows its width (wrapped texts,
// adaptive grids) is its height at the narrowest width it could take: a grid in one column, a text
// in many short lines. Such a column so has no minimum height of its own: the scroll area gives it
// its height for the width it is laid out at, and the page ends where its last block does.
class PageColumn : public QWidget {
public:
    QSize minimumSizeHint() const override {
        QSize size = QWidget::minimumSizeHint();
        if (layout() != nullptr && layout()->hasHeightForWidth()) size.setHeight(0);
        return size;
    }
};

}  // namespace

PageScroll::PageScroll(int spacing, QMargins insets, QWidget* parent)
    : QScrollArea(parent), column_(new PageColumn), layout_(new QVBoxLayout(column_)) {
    // Among others, keeps the control that the keyboard focuses in view, wherever the focus came from.
    installKitAccessibility();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a Tab stop: it has nothing to operate, and the control Tab reaches is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    layout_->setContentsMargins(insets);
    layout_->setSpacing(spacing);
    setWidget(column_);
    // setWidget() makes the column paint its background; the page lies on the dashboard's glass.
    column_->setAutoFillBackground(false);
}

PageScroll* PageScroll::filling(QWidget& page, int spacing, QMargins insets) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScroll(spacing, insets, &page);
    outer->addWidget(scroll);
    return scroll;
}

QWidget* sectionHeading(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new ShrinkingLabel(title, dashboardTitleFont(), 0.85, block);
    heading->setColor(&DashboardThemePalette::textPrimary);
    markAsHeading(*heading);
    column->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* sub = new WrappedLabel(subtitle, dashboardCardSubtitleFont(), 2, block);
        sub->setColor(&DashboardThemePalette::textSecondary);
        column->addWidget(sub);
    }
    return block;
}

void addAccentGlow(QWidget& widget, double shadowRadius) {
    auto* glow = new QGraphicsDropShadowEffect(&widget);
    followLook(widget, [glow = QPointer<QGraphicsDropShadowEffect>(glow)] {
        if (glow) glow->setColor(withOpacity(currentPalette().accent, 0.4));
    });
    glow->setBlurRadius(2 * shadowRadius);
    glow->setOffset(0, 0);
    widget.setGraphicsEffect(glow);
}

ShrinkingLabel* sectionCaption(const QString& text, QWidget* parent, int horizontalPadding) {
    auto* caption = new ShrinkingLabel(text, dashboardSectionLabelFont(), 0.85, parent);
    caption->setColor(&DashboardThemePalette::accentSoft);
    caption->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    return caption;
}

WrappedLabel* noteLabel(const QString& text, PaletteColor color, QWidget* parent) {
    auto* label = new WrappedLabel(text, dashboardCaptionFont(), 0, parent);
    label->setColor(color);
    return label;
}

QWidget* plainColumn(QWidget* parent, QVBoxLayout** layout, int spacing) {
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

GlassCardBackground* glassCardColumn(QWidget* parent, QVBoxLayout** layout, QMargins padding, double radius,
                                     int spacing) {
    auto* card = new GlassCardBackground(radius, false, parent);
    *layout = new QVBoxLayout(card);
    (*layout)->setContentsMargins(padding);
    (*layout)->setSpacing(spacing);
    return card;
}

QFileDialog* openPicker(QWidget* window, bool folders, std::function<void(const std::filesystem::path&)> chosen) {
    auto* picker = new QFileDialog(window);
    picker->setOption(QFileDialog::DontUseNativeDialog);
    if (folders) {
        picker->setFileMode(QFileDialog::Directory);
        picker->setOption(QFileDialog::ShowDirsOnly);
    } else {
        picker->setFileMode(QFileDialog::ExistingFile);
        QStringList types;
        for (const QByteArray& type : QImageReader::supportedMimeTypes()) types.append(QString::fromLatin1(type));
        types.sort();
        picker->setMimeTypeFilters(types);
    }
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(picker, &QFileDialog::fileSelected, picker,
                     [chosen = std::move(chosen)](const QString& file) { chosen(file.toStdString()); });
    picker->open();
    return picker;
}

QString themeDisplayName(DashboardThemeStyle style) {
    switch (style) {
        case DashboardThemeStyle::mist: return QString::fromStdString(uitext::mist());
        case DashboardThemeStyle::lumen: return QString::fromStdString(uitext::lumen());
        case DashboardThemeStyle::graphite: return QString::fromStdString(uitext::graphite());
        case DashboardThemeStyle::ocean: return QString::fromStdString(uitext::ocean());
        case DashboardThemeStyle::ember: return QString::fromStdString(uitext::ember());
        case DashboardThemeStyle::noir: return QString::fromStdString(uitext::noir());
    }
    return QString::fromStdString(uitext::mist());
}

// ---- Wrapping row -----------------------------------------------------------------------------

QWidget* wrappingRow(const std::vector<QWidget*>& items, int minimumCellWidth, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* grid = new AdaptiveGridLayout(minimumCellWidth, 12, row);
    for (QWidget* item : items) {
        item->setParent(row);
        grid->addWidget(item);
        grid->setAlignment(item, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return row;
}

// ---- DimmableSection --------------------------------------------------------------------------

DimmableSection::DimmableSection(QWidget* parent) : QWidget(parent) {}

void DimmableSection::setActive(bool active, bool editableWhileDimmed) {
    active_ = active;
    setDimmed(*this, !active, editableWhileDimmed);
}

void setDimmed(QWidget& widget, bool dimmed, bool editableWhileDimmed) {
    widget.setEnabled(!dimmed || editableWhileDimmed);
    if (!dimmed) {
        widget.setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(0.6);
}

// ---- SheetOverlay -----------------------------------------------------------------------------

SheetOverlay::SheetOverlay(QWidget* window, int cardWidth, QWidget* content)
    : QWidget(window), card_(new GlassCardBackground(18, false, this)), content_(content) {
    auto* inner = new QVBoxLayout(card_);
    inner->setContentsMargins(20, 20, 20, 20);
    inner->addWidget(content_);
    card_->setFixedWidth(cardWidth + card_->contentsMargins().left() + card_->contentsMargins().right());
    window->installEventFilter(this);
    installKitAccessibility();
    follow();
    raise();
    show();
    focusFirstControl();
}

void SheetOverlay::focusFirstControl() {
    for (QWidget* next = card_->nextInFocusChain(); next != nullptr && next != card_; next = next->nextInFocusChain()) {
        if (!card_->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled() && next->isVisibleTo(this)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void SheetOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SheetOverlay::follow() {
    setGeometry(parentWidget()->rect());
    card_->adjustSize();
    const QSize size(card_->width(), std::min(card_->sizeHint().height(), std::max(120, height() - 40)));
    card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

void SheetOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void SheetOverlay::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) emit dismissed();
    event->accept();
}

}  // namespace corvanta
