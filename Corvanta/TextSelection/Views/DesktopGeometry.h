#pragma once

#include <QPoint>

#include "Platform/GlobalEventMonitors.h"
#include "Platform/ScreenLayout.h"

namespace corvanta {

// The screens as the toolkit knows them, the primary first. Main loop only.
class QtScreenLayout final : public ScreenLayout {
public:
    std::vector<ScreenInfo> screens() override;
};

// Whether a device-pixel point lies inside one of this program's visible top-level windows.
bool isInsideOwnWindow(QPoint devicePosition);

// The double-click interval and distance of the toolkit's style.
GlobalEventMonitors::ClickSettings toolkitClickSettings();

// Whether this program owns the primary selection (text selected in one of its windows). Asks the
// toolkit, which knows without a round trip to the display.
bool ownsPrimarySelection();

}  // namespace corvanta
