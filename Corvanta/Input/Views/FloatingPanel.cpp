#include "Input/Views/FloatingPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvanta::hud {

void configureFloatingPanel(QWidget& widget) {
    // Bypassing the window manager keeps the panel above full-screen windows and on every
    // workspace; the tool type keeps it out of the task bar.
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

void configureFocusableFloatingPanel(QWidget& widget) {
    // Bypassing the window manager keeps the panel on every workspace and above full-screen
    // windows, and lets it move every display frame without a window-manager round trip.
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setMouseTracking(true);
}

QRect pixelRect(const QRectF& frame) {
    return {qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())};
}

std::optional<std::size_t> frameIndexContaining(const QPointF& point, const std::vector<QRectF>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRectF& f = frames[i];
        if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom()) return i;
    }
    return std::nullopt;
}

std::optional<QRectF> visibleFrameUnderPointer() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRectF> frames;
    frames.reserve(static_cast<std::size_t>(screens.size()));
    for (const QScreen* screen : screens) frames.emplace_back(screen->geometry());
    const QScreen* chosen = QGuiApplication::primaryScreen();
    if (const auto index = frameIndexContaining(QPointF(QCursor::pos()), frames))
        chosen = screens[static_cast<qsizetype>(*index)];
    if (chosen == nullptr) return std::nullopt;
    return QRectF(chosen->availableGeometry());
}

}  // namespace corvanta::hud
