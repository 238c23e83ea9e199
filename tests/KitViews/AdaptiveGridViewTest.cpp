#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

#include "Kit/Views/AdaptiveGrid.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

class AdaptiveGridView : public testing::SurfaceViewTest {};

// A cell that asks for a fixed size.
class Cell : public QWidget {
public:
    explicit Cell(QSize hint, QWidget* parent = nullptr) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

std::vector<QWidget*> cells(const std::vector<int>& heights) {
    std::vector<QWidget*> result;
    for (int height : heights) result.push_back(new Cell(QSize(60, height)));
    return result;
}

std::vector<QRect> geometries(const std::vector<QWidget*>& widgets) {
    std::vector<QRect> result;
    for (const QWidget* widget : widgets) result.push_back(widget->geometry());
    return result;
}

TEST_F(AdaptiveGridView, AsManyEqualColumnsAsFitTheWidth) {
    const AdaptiveGridLayout grid(180, 12);
    struct Case {
        int width, columns, cellWidth;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{179, 1, 179}, Case{371, 1, 371}, Case{372, 2, 180}, Case{500, 2, 244},
                          Case{564, 3, 180}, Case{600, 3, 192}, Case{756, 4, 180}}) {
        EXPECT_EQ(grid.columnsAt(c.width), c.columns) << c.width;
        EXPECT_EQ(grid.cellWidthAt(c.width), c.cellWidth) << c.width;
    }
}

TEST_F(AdaptiveGridView, TheWidgetPlacesItsItemsAsTheLayoutDoes) {
    const std::vector<int> heights{30, 44, 30, 20, 52};
    for (int width : {100, 260, 388, 520, 900}) {
        AdaptiveGrid grid(120, 8);
        grid.resize(width, 300);
        grid.setItems(cells(heights));

        QWidget host;
        host.resize(width, 300);
        auto* layout = new AdaptiveGridLayout(120, 8, &host);
        std::vector<QWidget*> hosted = cells(heights);
        for (QWidget* cell : hosted) {
            layout->addWidget(cell);
            cell->show();  // as the grid shows its items
        }
        layout->activate();

        EXPECT_EQ(geometries(grid.items()), geometries(hosted)) << width;
        EXPECT_EQ(grid.columnCount(), layout->columnsAt(width)) << width;
        EXPECT_EQ(grid.columnWidth(), layout->cellWidthAt(width)) << width;
        EXPECT_EQ(grid.heightForWidth(width), layout->heightForWidth(width)) << width;
    }
}

TEST_F(AdaptiveGridView, RowsAreAsTallAsTheirTallestItem) {
    AdaptiveGrid grid(120, 8);
    grid.resize(388, 200);  // three columns of 124
    grid.setItems(cells({30, 44, 20, 52, 10}));
    const std::vector<QRect> expected{QRect(0, 0, 124, 44), QRect(132, 0, 124, 44), QRect(264, 0, 124, 44),
                                      QRect(0, 52, 124, 52), QRect(132, 52, 124, 52)};
    EXPECT_EQ(geometries(grid.items()), expected);
    EXPECT_EQ(grid.heightForWidth(388), 44 + 8 + 52);
    EXPECT_EQ(grid.heightForWidth(120), 30 + 44 + 20 + 52 + 10 + 4 * 8);
}

// Items that keep room around what they draw (a card's shadow): the drawn parts fill the cells and
// the rooms reach over the gaps; the grid's edge keeps one room, so nothing is cut off, and the
// columns are counted at the whole width.
TEST_F(AdaptiveGridView, CellsHoldWhatTheItemsDrawWithTheirRoomOverTheGaps) {
    struct Case {
        int width, columns, cellWidth;
        std::vector<QRect> geometries;
        int height;
    };
    const std::vector<Case> cases{
        // Three columns share 388 - 20 - 2 * 8: drawn parts 117 wide, 8 apart, rooms overlapping.
        {388, 3, 117, {QRect(0, 0, 137, 60), QRect(125, 0, 137, 60), QRect(250, 0, 137, 60)}, 4 + 44 + 12},
        // One column: the drawn parts stand 8 apart, one under the other.
        {120,
         1,
         100,
         {QRect(0, 0, 120, 46), QRect(0, 38, 120, 60), QRect(0, 90, 120, 36)},
         4 + 30 + 8 + 44 + 8 + 20 + 12},
    };
    for (const Case& c : cases) {
        AdaptiveGrid grid(120, 8);
        grid.setCellsHoldContents(true);
        std::vector<QWidget*> items = cells({46, 60, 36});  // drawn: 30, 44 and 20 high
        for (QWidget* item : items) item->setContentsMargins(10, 4, 10, 12);
        grid.resize(c.width, 200);
        grid.setItems(items);
        EXPECT_EQ(grid.columnCount(), c.columns) << c.width;
        EXPECT_EQ(grid.columnWidth(), c.cellWidth) << c.width;
        EXPECT_EQ(geometries(grid.items()), c.geometries) << c.width;
        EXPECT_EQ(grid.heightForWidth(c.width), c.height) << c.width;
    }
}

TEST_F(AdaptiveGridView, NewItemsReplaceTheOldOnesAndArePlacedAtOnce) {
    AdaptiveGrid grid(120, 8);
    grid.resize(260, 100);
    grid.setItems(cells({30, 30, 30}));
    const QPointer<QWidget> old = grid.items().front();
    grid.setItems(cells({24, 24}));
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(grid.items().size(), 2u);
    EXPECT_EQ(grid.items()[0]->parentWidget(), &grid);
    EXPECT_EQ(geometries(grid.items()), (std::vector<QRect>{QRect(0, 0, 126, 24), QRect(134, 0, 126, 24)}));
    grid.setItems({});
    EXPECT_EQ(grid.heightForWidth(260), 0);
}

TEST_F(AdaptiveGridView, AsksForItsWidthAndNeverLessThanOneColumn) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new AdaptiveGrid(120, 8, &page);
    grid->setItems(cells({30, 30, 30, 30}));
    column->addWidget(grid);
    column->addStretch();
    EXPECT_EQ(grid->minimumSizeHint(), QSize(120, 4 * 30 + 3 * 8));
    page.resize(520, 400);  // four columns of 124
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(grid->width(), 520);
    EXPECT_EQ(grid->height(), 30);
    EXPECT_EQ(grid->sizeHint(), QSize(520, 30));
    EXPECT_EQ(grid->items().back()->geometry(), QRect(396, 0, 124, 30));

    page.resize(260, 400);  // two columns: the page gives the grid the height of two rows
    QApplication::processEvents();
    EXPECT_EQ(grid->height(), 2 * 30 + 8);
    EXPECT_EQ(grid->items().back()->geometry(), QRect(134, 38, 126, 30));
}

}  // namespace
}  // namespace corvanta
