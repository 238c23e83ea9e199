#include "Kit/Views/PillButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/GuiKit.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"

namespace corvanta {

PillButton::PillButton(QString title, Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look)) {
    setText(title);
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(look_.stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (look_.background) setContentsMargins(shadowMargins(glassFieldLook(currentPalette()).shadow));
    if (look_.spinnerDiameter > 0) {
        spinner_ = new Spinner(look_.spinnerDiameter, this);
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        spinner_->hide();
    }
}

void PillButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    if (spinner_ != nullptr) spinner_->setVisible(busy);
    updateGeometry();
    placeSpinner();
    update();
}

double PillButton::spinnerWidth() const {
    return busy_ && spinner_ != nullptr ? look_.spinnerDiameter + look_.spacing : 0;
}

void PillButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

void PillButton::setTitle(const QString& title) {
    if (title == text()) return;  // nothing to measure or repaint
    setText(title);
    updateGeometry();
    update();
}

double PillButton::leadingWidth() const {
    if (look_.mark) return look_.markSize;
    if (look_.symbol.isEmpty()) return 0;
    const QFontMetricsF metrics(symbolFont(look_.font.pixelSize(), look_.font.weight()));
    return metrics.horizontalAdvance(symbolGlyph(look_.symbol.toStdString()));
}

QSizeF PillButton::pillSize() const {
    const QFontMetricsF metrics(look_.font);
    const double lead = leadingWidth();
    const double titleWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double gap = lead > 0 && titleWidth > 0 ? look_.spacing : 0;
    const double height = std::max(metrics.height(), look_.markSize);
    return {std::ceil(spinnerWidth() + lead + gap + titleWidth + 2 * look_.paddingX),
            std::ceil(height + 2 * look_.paddingY)};
}

QRectF PillButton::pillRect() const {
    const QRectF area(contentsRect());
    QSizeF size = pillSize();
    if (look_.stretches) size.setWidth(std::max(size.width(), area.width()));
    return {QPointF(area.center().x() - size.width() / 2.0, area.center().y() - size.height() / 2.0), size};
}

QSize PillButton::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QSizeF size = pillSize();
    return {static_cast<int>(size.width()) + margins.left() + margins.right(),
            static_cast<int>(size.height()) + margins.top() + margins.bottom()};
}

QSize PillButton::minimumSizeHint() const { return sizeHint(); }

bool PillButton::hitButton(const QPoint& position) const { return pillRect().contains(position); }

void PillButton::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(look_.disabledOpacity);
    const QRectF pill = pillRect();
    if (look_.background) paintGlassSurface(painter, pill, look_.cornerRadius, glassFieldLook(palette));
    if (look_.outlined) {
        painter.setPen(QPen(palette.borderSoft, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glassShape(pill.adjusted(0.5, 0.5, -0.5, -0.5), look_.cornerRadius));
    }

    QColor color = resolved(look_.color);
    if (isDown()) color.setAlphaF(color.alphaF() * 0.7f);
    const QFontMetricsF metrics(look_.font);
    const double lead = leadingWidth();
    const double titleWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double gap = lead > 0 && titleWidth > 0 ? look_.spacing : 0;
    const double contentWidth = spinnerWidth() + lead + gap + titleWidth;
    const double left = pill.center().x() - contentWidth / 2.0 + spinnerWidth();
    const QRectF row(left, pill.top() + look_.paddingY, contentWidth - spinnerWidth(), pill.height() - 2 * look_.paddingY);
    if (look_.mark) {
        look_.mark(painter, QRectF(row.left(), row.center().y() - look_.markSize / 2.0, look_.markSize, look_.markSize));
    } else if (lead > 0) {
        paintSymbol(painter, QRectF(row.left(), row.top(), lead, row.height()), look_.symbol.toStdString(),
                    look_.font.pixelSize(), look_.font.weight(), color);
    }
    if (titleWidth > 0) {
        painter.setFont(look_.font);
        painter.setPen(color);
        painter.drawText(QRectF(row.left() + lead + gap, row.top(), titleWidth + 1, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

void PillButton::placeSpinner() {
    if (spinner_ == nullptr || !busy_) return;
    const QRectF pill = pillRect();
    const QFontMetricsF metrics(look_.font);
    const double lead = leadingWidth();
    const double titleWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double gap = lead > 0 && titleWidth > 0 ? look_.spacing : 0;
    const double contentWidth = spinnerWidth() + lead + gap + titleWidth;
    const double left = pill.center().x() - contentWidth / 2.0;
    const QSize size = spinner_->sizeHint();
    spinner_->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(pill.center().y() - size.height() / 2.0)),
                          size.width(), size.height());
}

namespace {

PillButton* smallPill(const QString& title, double paddingX, PaletteColor color, QWidget* parent) {
    PillButton::Look look;
    look.font = avenirNextFont(12, QFont::DemiBold);
    look.color = color;
    look.paddingX = paddingX;
    look.paddingY = 6;
    return new PillButton(title, look, parent);
}

}  // namespace

PillButton* primaryPillLabel(const QString& title, double paddingX, QWidget* parent) {
    return smallPill(title, paddingX, &DashboardThemePalette::textPrimary, parent);
}

PillButton* secondaryPillLabel(const QString& title, double paddingX, QWidget* parent) {
    return smallPill(title, paddingX, &DashboardThemePalette::textSecondary, parent);
}

}  // namespace corvanta
