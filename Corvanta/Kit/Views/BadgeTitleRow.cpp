#include "Kit/Views/BadgeTitleRow.h"

#include <QBoxLayout>
#include <QPainter>

#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"

namespace corvanta {

BadgeTitleRow::BadgeTitleRow(std::string icon, TextColor tint, const QString& title, const QString& subtitle,
                             int badgeSize, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), tint_(std::move(tint)), badgeSize_(badgeSize) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(badgeSize + 16 + 8, 0, 0, 0);
    row->addWidget(sectionHeading(title, subtitle, this), 1);
    setMinimumHeight(badgeSize + 16);
}

void BadgeTitleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    BadgeLook look;
    look.frame = badgeSize_;
    look.symbolSize = badgeSize_ == 44 ? 20 : 18;
    paintSymbolBadge(painter, QRectF(8, (height() - badgeSize_) / 2.0, badgeSize_, badgeSize_), icon_, resolved(tint_), look);
}

}  // namespace corvanta
