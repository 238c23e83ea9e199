#include "TextSelection/Views/DesktopGeometry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

namespace corvanta {

std::vector<ScreenInfo> QtScreenLayout::screens() {
    std::vector<ScreenInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    const auto add = [&result](QScreen* screen) {
        result.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    };
    if (primary != nullptr) add(primary);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) add(screen);
    }
    return result;
}

bool isInsideOwnWindow(QPoint devicePosition) {
    if (QGuiApplication::instance() == nullptr) return false;
    QScreen* screen = QGuiApplication::screenAt(devicePosition);
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : qGuiApp->devicePixelRatio();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) continue;
        const QRect frame = window->frameGeometry();
        const QPointF origin(frame.topLeft());
        const QRectF deviceFrame(origin, QSizeF(frame.size()) * ratio);
        if (deviceFrame.contains(QPointF(devicePosition))) return true;
    }
    return false;
}

GlobalEventMonitors::ClickSettings toolkitClickSettings() {
    GlobalEventMonitors::ClickSettings clicks;
    if (QGuiApplication::instance() == nullptr) return clicks;
    const QStyleHints* hints = QGuiApplication::styleHints();
    clicks.doubleClickInterval = std::chrono::milliseconds(hints->mouseDoubleClickInterval());
    clicks.doubleClickDistance = hints->mouseDoubleClickDistance();
    return clicks;
}

bool ownsPrimarySelection() {
    if (QGuiApplication::instance() == nullptr) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() && clipboard->ownsSelection();
}

}  // namespace corvanta
