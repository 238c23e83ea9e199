#pragma once

#include <QRegion>

namespace corvanta {

// A widget laid over the drifting background (StarfieldBackground) that lets almost nothing of it
// through. The background's drift frames leave the region it reports alone, so that neither it nor
// anything inside it is painted again for a glow moving underneath; any other repaint of the area
// still draws the background under it at the current drift.
class BackdropCover {
public:
    // In the widget's own coordinates; empty while the widget lets the background show.
    virtual QRegion coveredRegion() const = 0;

protected:
    ~BackdropCover() = default;
};

}  // namespace corvanta
