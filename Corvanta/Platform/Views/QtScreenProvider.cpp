#include "Platform/Views/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvanta {

QtScreenProvider::QtScreenProvider() {
    auto* app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changes_.notify();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { changes_.notify(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { changes_.notify(); });
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void QtScreenProvider::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { changes_.notify(); });
}

std::optional<QRectF> QtScreenProvider::mainScreenFrame() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().front();
    if (screen == nullptr) return std::nullopt;
    return QRectF(screen->geometry());
}

Subscription QtScreenProvider::subscribeChanges(std::function<void()> callback) {
    return changes_.subscribe(std::move(callback));
}

}  // namespace corvanta
