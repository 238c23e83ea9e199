#include "Capture/CursorLocator.h"

#include <algorithm>
#include <exception>
#include <string>

#include "Foundation/Log.h"

namespace corvanta {

CursorLocator::CursorLocator(std::shared_ptr<Accessibility> accessibility)
    : accessibility_(std::move(accessibility)) {}

std::optional<QRectF> CursorLocator::caretRect() {
    try {
        if (!accessibility_->isTrusted()) return std::nullopt;
        const auto element = accessibility_->focusedElement();
        if (!element) return std::nullopt;
        if (auto range = element->selectedRange(); range && !range->isNotFound() && range->location >= 0) {
            range->length = std::max<std::int64_t>(range->length, 0);
            if (auto bounds = element->boundsForRange(*range)) return bounds;
        }
        return element->frame();
    } catch (const std::exception& error) {
        log("CursorLocator", std::string("Accessibility query failed: ") + error.what());
        return std::nullopt;
    }
}

}  // namespace corvanta
