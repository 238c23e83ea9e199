#include "Kit/Views/FloatingPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvanta::hud {

namespace {

// The flags every floating panel shares. Bypassing the window manager keeps the panel above
// full-screen windows and on every workspace, lets it move every display frame without a
// window-manager round trip, and the window manager never focuses it; the tool type keeps it out
// of the task bar.
void configurePanel(QWidget& widget, Qt::WindowFlags extraFlags) {
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint | extraFlags);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
}

}  // namespace

void configureFloatingPanel(QWidget& widget) {
    configurePanel(widget, Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

void configureInteractiveFloatingPanel(QWidget& widget) {
    configurePanel(widget, Qt::WindowDoesNotAcceptFocus);
    widget.setFocusPolicy(Qt::NoFocus);
    widget.setMouseTracking(true);
}

void configureFocusableFloatingPanel(QWidget& widget) {
    configurePanel(widget, {});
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
