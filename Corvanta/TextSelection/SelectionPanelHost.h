#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>

#include "TextSelection/TextSelectionAction.h"
#include "TextSelection/TextSelectionModel.h"

namespace corvanta {

// The floating window that shows the toolbox. The controller decides when and where it appears;
// the host only builds, moves, sizes, shows and hides it. Coordinates and sizes are logical
// (top-left origin). Main loop only.
class SelectionPanelHost {
public:
    struct Callbacks {
        std::function<void(const TextSelectionAction&)> action;  // a button was pressed
        std::function<void()> close;                            // the close button
        std::function<void(QSizeF)> sizeChanged;                // the content's measured size
        std::function<void(QPointF)> moved;                     // dragged by the user to this origin
    };

    virtual ~SelectionPanelHost() = default;

    // Builds the window once, over `model` (which outlives the host), at `initialSize`, hidden.
    virtual void build(TextSelectionModel& model, Callbacks callbacks, QSizeF initialSize) = 0;
    virtual bool isBuilt() const = 0;
    // Moves the window's top-left corner; its size stays.
    virtual void moveTo(QPointF origin) = 0;
    // Shows the window in front without taking the keyboard focus from the user's application.
    virtual void show() = 0;
    virtual void hide() = 0;
    // Sets the content size.
    virtual void resize(QSizeF size) = 0;
    virtual QSizeF size() const = 0;
};

}  // namespace corvanta
