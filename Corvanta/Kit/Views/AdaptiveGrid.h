#pragma once

#include <QLayout>
#include <QWidget>

#include <vector>

// The adaptive grid of the settings pages: cells in as many equal columns as fit the width, filled
// row by row, the columns worked out again whenever the width changes.
namespace corvanta {

// Lays its items out in as many columns as fit at `minimumCellWidth` (at least one), each column
// equally wide, `spacing` between cells, rows as tall as their tallest cell (at the cell's width).
// Hidden items take no cell; a left-aligned item keeps its own size inside its cell.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumCellWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    int columnsAt(int width) const;
    // The width of each column when the grid is `width` wide.
    int cellWidthAt(int width) const;

    // Cells that hold what their items draw: each item's contents margins (the room a glass card
    // keeps for its shadow) reach out of its cell, over the gaps and into the grid's edge, which
    // keeps one item's room. The columns are still counted at the grid's whole width; the cells
    // share the width that is left inside that edge. Off by default (a cell holds the whole item).
    void setCellsHoldContents(bool hold);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect& rect, bool apply) const;
    // The room an item keeps outside its cell, and the room at the grid's edge (the first shown
    // item's: the items of such a grid are alike).
    QMargins roomOf(const QLayoutItem& item) const;
    QMargins edgeRoom() const;

    int minimumCellWidth_;
    int gap_;
    bool cellsHoldContents_ = false;
    std::vector<QLayoutItem*> items_;
};

// A widget that owns a list of items and lays them out with an AdaptiveGridLayout. It asks for the
// width it has (at least one column) and the height its rows take at that width.
class AdaptiveGrid : public QWidget {
    Q_OBJECT

public:
    AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    // Replaces the items (the old ones are deleted) and places them at once.
    void setItems(const std::vector<QWidget*>& items);
    const std::vector<QWidget*>& items() const { return items_; }
    int columnCount() const;
    int columnWidth() const;
    // See AdaptiveGridLayout::setCellsHoldContents.
    void setCellsHoldContents(bool hold);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int minimumColumnWidth_;
    AdaptiveGridLayout* layout_;
    std::vector<QWidget*> items_;
};

}  // namespace corvanta
