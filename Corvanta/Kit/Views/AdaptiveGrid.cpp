#include "Kit/Views/AdaptiveGrid.h"

#include <algorithm>

namespace corvanta {

// ---- AdaptiveGridLayout -----------------------------------------------------------------------

AdaptiveGridLayout::AdaptiveGridLayout(int minimumCellWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumCellWidth_(minimumCellWidth), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    for (QLayoutItem* item : items_) delete item;
}

int AdaptiveGridLayout::columnsAt(int width) const {
    return std::max(1, (width + gap_) / (minimumCellWidth_ + gap_));
}

int AdaptiveGridLayout::cellWidthAt(int width) const {
    const int columns = columnsAt(width);
    const QMargins edge = edgeRoom();
    return std::max(1, (width - edge.left() - edge.right() - gap_ * (columns - 1)) / columns);
}

void AdaptiveGridLayout::setCellsHoldContents(bool hold) {
    cellsHoldContents_ = hold;
    invalidate();
}

QMargins AdaptiveGridLayout::roomOf(const QLayoutItem& item) const {
    return cellsHoldContents_ && item.widget() != nullptr ? item.widget()->contentsMargins() : QMargins();
}

QMargins AdaptiveGridLayout::edgeRoom() const {
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) return roomOf(*item);
    return {};
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize AdaptiveGridLayout::sizeHint() const { return QSize(minimumCellWidth_, heightForWidth(minimumCellWidth_)); }

QSize AdaptiveGridLayout::minimumSize() const { return QSize(minimumCellWidth_ / 2, heightForWidth(minimumCellWidth_)); }

int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    if (shown.empty()) return 0;
    const QMargins edge = edgeRoom();
    const int columns = columnsAt(rect.width());
    const int cellWidth = cellWidthAt(rect.width());
    int y = rect.y() + edge.top();
    for (std::size_t start = 0; start < shown.size(); start += static_cast<std::size_t>(columns)) {
        int rowHeight = 0;
        const std::size_t end = std::min(shown.size(), start + static_cast<std::size_t>(columns));
        for (std::size_t i = start; i < end; ++i) {
            const QLayoutItem* item = shown[i];
            const QMargins room = roomOf(*item);
            const int height = item->hasHeightForWidth() ? item->heightForWidth(cellWidth + room.left() + room.right())
                                                         : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height - room.top() - room.bottom());
        }
        if (apply) {
            for (std::size_t i = start; i < end; ++i) {
                const QMargins room = roomOf(*shown[i]);
                const int x = rect.x() + edge.left() + static_cast<int>(i - start) * (cellWidth + gap_);
                QRect cell(x, y, cellWidth, rowHeight);
                // Left-aligned items keep their own width (buttons in a wrapping row).
                if (shown[i]->alignment() & Qt::AlignLeft) {
                    const QSize hint = shown[i]->sizeHint().shrunkBy(room);
                    cell.setWidth(std::min(cellWidth, hint.width()));
                    cell.setHeight(std::min(rowHeight, hint.height()));
                }
                shown[i]->setGeometry(cell.marginsAdded(room));
            }
        }
        y += rowHeight + gap_;
    }
    return y - gap_ + edge.bottom() - rect.y();
}

// ---- AdaptiveGrid -----------------------------------------------------------------------------

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth),
      layout_(new AdaptiveGridLayout(minimumColumnWidth, spacing, this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const std::vector<QWidget*>& items) {
    for (QWidget* item : items_) {
        layout_->removeWidget(item);
        delete item;
    }
    items_ = items;
    for (QWidget* item : items_) {
        item->setParent(this);
        layout_->addWidget(item);
        item->show();
    }
    layout_->activate();
    updateGeometry();
}

int AdaptiveGrid::columnCount() const { return layout_->columnsAt(width()); }

int AdaptiveGrid::columnWidth() const { return layout_->cellWidthAt(width()); }

void AdaptiveGrid::setCellsHoldContents(bool hold) {
    layout_->setCellsHoldContents(hold);
    updateGeometry();
}

int AdaptiveGrid::heightForWidth(int width) const { return layout_->heightForWidth(width); }

QSize AdaptiveGrid::sizeHint() const {
    const int width = std::max(this->width(), minimumColumnWidth_);
    return {width, heightForWidth(width)};
}

QSize AdaptiveGrid::minimumSizeHint() const { return {minimumColumnWidth_, heightForWidth(minimumColumnWidth_)}; }

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has placed the items already; the parent learns of the height the width needs.
    if (height() != heightForWidth(width())) updateGeometry();
}

}  // namespace corvanta
