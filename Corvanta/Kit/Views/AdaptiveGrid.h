#pragma once

#include <QWidget>

#include <vector>

namespace corvanta {

// Items in as many equal columns of at least `minimumColumnWidth` as fit the width, filled row by
// row; the columns are worked out again whenever the width changes. The grid owns its items.
class AdaptiveGrid : public QWidget {
    Q_OBJECT

public:
    AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    // Replaces the items (the old ones are deleted).
    void setItems(const std::vector<QWidget*>& items);
    const std::vector<QWidget*>& items() const { return items_; }
    int columnCount() const { return columnsFor(width()); }
    int columnWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    int rowHeight() const;
    void place();

    int minimumColumnWidth_;
    int spacing_;
    std::vector<QWidget*> items_;
};

}  // namespace corvanta
