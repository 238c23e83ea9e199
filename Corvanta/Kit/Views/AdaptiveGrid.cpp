#include "Kit/Views/AdaptiveGrid.h"

#include <algorithm>

namespace corvanta {

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const std::vector<QWidget*>& items) {
    for (QWidget* item : items_) delete item;
    items_ = items;
    for (QWidget* item : items_) {
        item->setParent(this);
        item->show();
    }
    place();
    updateGeometry();
}

int AdaptiveGrid::columnsFor(int width) const {
    if (items_.empty()) return 1;
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

int AdaptiveGrid::columnWidth() const {
    const int columns = columnsFor(width());
    return std::max(minimumColumnWidth_, (width() - (columns - 1) * spacing_) / columns);
}

int AdaptiveGrid::rowHeight() const {
    int height = 0;
    for (const QWidget* item : items_) height = std::max(height, item->sizeHint().height());
    return height;
}

int AdaptiveGrid::heightForWidth(int width) const {
    if (items_.empty()) return 0;
    const int columns = columnsFor(width);
    const int rows = (static_cast<int>(items_.size()) + columns - 1) / columns;
    return rows * rowHeight() + (rows - 1) * spacing_;
}

QSize AdaptiveGrid::sizeHint() const {
    const int width = std::max(this->width(), minimumColumnWidth_);
    return {width, heightForWidth(width)};
}

QSize AdaptiveGrid::minimumSizeHint() const { return {minimumColumnWidth_, heightForWidth(minimumColumnWidth_)}; }

void AdaptiveGrid::resizeEvent(QResizeEvent* /*event*/) {
    place();
    if (height() != heightForWidth(width())) updateGeometry();
}

void AdaptiveGrid::place() {
    if (items_.empty()) return;
    const int columns = columnsFor(width());
    const int column = columnWidth();
    const int row = rowHeight();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const int x = static_cast<int>(index) % columns;
        const int y = static_cast<int>(index) / columns;
        items_[index]->setGeometry(x * (column + spacing_), y * (row + spacing_), column, row);
    }
}

}  // namespace corvanta
