#pragma once

#include <QObject>

#include "Platform/ScreenProvider.h"

class QScreen;

namespace corvanta {

// The application's screens through QGuiApplication. The screen signals are connected once;
// every change reaches the subscribers on the GUI thread.
class QtScreenProvider final : public QObject, public ScreenProvider {
public:
    QtScreenProvider();

    std::optional<QRectF> mainScreenFrame() const override;
    Subscription subscribeChanges(std::function<void()> callback) override;

private:
    void watch(QScreen* screen);

    Notifier changes_;
};

}  // namespace corvanta
