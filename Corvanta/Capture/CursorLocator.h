#pragma once

#include <QRectF>

#include <memory>
#include <optional>

#include "Platform/Accessibility.h"

namespace corvanta {

// Where the caret of the focused field is on screen.
class CursorLocator {
public:
    explicit CursorLocator(std::shared_ptr<Accessibility> accessibility);

    // The bounds of the focused element's selected range (the caret when nothing is selected),
    // else the focused element's own frame; nothing when neither can be read or accessibility is
    // not trusted. Screen coordinates with the origin at the top left of the primary screen.
    // Blocks on the accessibility interface.
    std::optional<QRectF> caretRect();

private:
    std::shared_ptr<Accessibility> accessibility_;
};

}  // namespace corvanta
