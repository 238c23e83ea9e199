#pragma once

#include <QRectF>

#include <functional>
#include <optional>

#include "Foundation/Published.h"

namespace corvanta {

// The screens windows are placed on, in Qt's screen coordinates (origin at the top left of the
// desktop, logical pixels). Main loop only.
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;

    // The full geometry (not the part free of panels) of the main screen: the primary screen, else
    // the first; none when there is no screen at all.
    virtual std::optional<QRectF> mainScreenFrame() const = 0;
    // Called after a screen came or went, changed its geometry, or the primary screen changed.
    [[nodiscard]] virtual Subscription subscribeChanges(std::function<void()> callback) = 0;
};

}  // namespace corvanta
