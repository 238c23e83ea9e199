#include "Kit/Views/SettledLayouts.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <vector>

namespace corvanta {

namespace {

// Passes at most: a scroll bar whose coming narrows the content just enough for it to fit without
// one goes and comes again on every pass, as it does turn after turn when Qt lays it out.
constexpr int kMostPasses = 4;

// The widget and its ancestors up to its window, nearest first.
std::vector<QWidget*> chainOf(QWidget& widget) {
    std::vector<QWidget*> chain;
    for (QWidget* at = &widget; at != nullptr; at = at->isWindow() ? nullptr : at->parentWidget()) chain.push_back(at);
    return chain;
}

// Where each widget of the chain lies, and where each scroll area among them shows its content.
std::vector<QRect> placesOf(const std::vector<QWidget*>& chain) {
    std::vector<QRect> places;
    for (QWidget* at : chain) {
        places.push_back(at->geometry());
        if (const auto* area = qobject_cast<QAbstractScrollArea*>(at)) {
            places.push_back(area->viewport()->geometry());
            places.emplace_back(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value(), 0, 0);
        }
    }
    return places;
}

}  // namespace

void settleLayouts(QWidget& widget) {
    if (!widget.isVisible()) return;
    const std::vector<QWidget*> chain = chainOf(widget);
    for (int pass = 0; pass < kMostPasses; ++pass) {
        const std::vector<QRect> before = placesOf(chain);
        // The layouts a change invalidated anywhere (a sibling's that grew taller at a new width
        // among them), then the chain's from the widget up: a layout takes the sizes of what it
        // holds before its parent's gives it its own. A scroll area resizes its content and shows
        // or hides its scroll bars when it takes a layout request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* at : chain) {
            if (QLayout* layout = at->layout()) layout->activate();
            if (qobject_cast<QAbstractScrollArea*>(at) != nullptr) {
                QEvent request(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(at, &request);
            }
        }
        if (placesOf(chain) == before) return;
    }
}

}  // namespace corvanta
