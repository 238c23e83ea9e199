#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Notch/NotchTabs.h"
#include "Notch/Views/NotchIslandView.h"

// The small painted parts of the island's shell: symbol buttons, tab buttons, resize strips and
// the placeholder of a tab whose view is not there yet. They draw with the notch palette each time
// they paint.
namespace corvanta {

// A plain button labelled with a symbol; its colour is asked for at each paint.
class NotchSymbolButton final : public QAbstractButton {
public:
    NotchSymbolButton(std::string symbol, double pixelSize, QSizeF size, std::function<QColor()> color,
                      QWidget* parent);

    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    double pixelSize_;
    std::function<QColor()> color_;
};

// A module tab: its symbol over a selection mark, 36 points wide.
class NotchTabButton final : public QAbstractButton {
public:
    static constexpr double kWidth = 36;
    static constexpr double kHeight = 32;

    NotchTabButton(NotchTab tab, QWidget* parent);

    NotchTab tab() const { return tab_; }
    void setSelectedTab(bool selected);
    bool isSelectedTab() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchTab tab_;
    bool selected_ = false;
};

// An 8-point strip along one edge of the expanded island. A drag of at least 2 points (measured
// in screen coordinates, as the window moves under the pointer) requests sizes computed from the
// size at its start; a press released without a drag counts as a tap on the island.
class NotchResizeHandle final : public QWidget {
public:
    static constexpr double kThickness = 8;
    static constexpr double kDragThreshold = 2;

    NotchResizeHandle(NotchResizeEdge edge, std::function<QSizeF()> currentSize,
                      std::function<void(const QSizeF&)> onResize, std::function<void()> onTap, QWidget* parent);

    NotchResizeEdge edge() const { return edge_; }
    // The size requested for a drag by `translation` from a start size.
    static QSizeF requestedSize(NotchResizeEdge edge, const QSizeF& start, const QPointF& translation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    NotchResizeEdge edge_;
    std::function<QSizeF()> currentSize_;
    std::function<void(const QSizeF&)> onResize_;
    std::function<void()> onTap_;
    std::optional<QPointF> pressGlobal_;
    std::optional<QSizeF> dragStartSize_;
};

// Stands in for a tab's view: the tab's symbol, faint, in the middle. Clicks pass to the island.
class NotchPlaceholderView final : public QWidget {
public:
    NotchPlaceholderView(NotchTab tab, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchTab tab_;
};

}  // namespace corvanta
