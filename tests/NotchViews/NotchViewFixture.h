#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Notch/NotchContext.h"
#include "Notch/Views/NotchAssistantView.h"
#include "Notch/NotchTheme.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Fake/FakeScreenProvider.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {

inline const QRectF kLaptopScreen(0, 0, 1512, 982);

// The light and the dark look the island's screenshots are taken in.
struct IslandLook {
    DashboardThemeStyle style;
    const char* name;
};
inline constexpr IslandLook kLightAndDarkLooks[] = {{DashboardThemeStyle::lumen, "light"},
                                                    {DashboardThemeStyle::noir, "dark"}};

// The island's ground behind a tab, as the shell paints it: the current look's background, with the
// one view it holds laid over the whole area.
class IslandGround : public QWidget {
public:
    explicit IslandGround(QSize size) {
        resize(size);
        QPalette ground;
        ground.setColor(QPalette::Window, NotchTheme::currentPalette().background);
        setPalette(ground);
        setAutoFillBackground(true);
        (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
    }
    template <typename View>
    View* hold(View* view) {
        layout()->addWidget(view);
        return view;
    }
};

// Settings in a temporary home, the hotkey listener on a fake event source, a fake screen and a
// manual loop whose clock drives the island's spring.
class NotchViewFixture : public ::testing::Test {
protected:
    NotchViewFixture() {
        ensureWidgetApplication();
        hotkeys.start(input);
        change([](AppSettings& settings) {
            settings.followSystemLanguage = false;
            settings.appLanguage = "en";
            settings.dashboardThemeStyle = "mist";
            settings.notchIslandOpacity = 0.9;
        });
    }

    NotchContext context() {
        NotchContext context;
        context.loop = &loop;
        context.storage = storage;
        context.hotkeys = &hotkeys;
        context.screens = screens;
        context.openDashboard = [this] { ++dashboardRequests; };
        context.clock = [this] { return static_cast<double>(loop.now().count()) / 1000.0; };
        return context;
    }

    void change(const std::function<void(AppSettings&)>& edit) { storage->updateSettings(edit); }

    // Runs the loop (and Qt's events) until `done` holds; background work runs on other threads.
    bool settle(const std::function<bool()>& done) {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             std::chrono::steady_clock::now() < deadline;) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Runs the loop and Qt's events until every assistant view shown is still: none of its
    // pictures is being decoded and its list is not easing to its end. Then deletes the widgets
    // left for deletion (rows of a conversation no longer shown) and draws once more, so that
    // pictures just decoded are painted.
    bool settleAssistant() {
        const bool still = settle([] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible()) continue;
                for (const QPropertyAnimation* scroll : window->findChildren<QPropertyAnimation*>()) {
                    if (scroll->state() == QAbstractAnimation::Running) return false;
                }
                QList<QWidget*> widgets = window->findChildren<QWidget*>();
                widgets.push_back(window);
                for (const QWidget* widget : widgets) {
                    const auto* view = dynamic_cast<const NotchAssistantView*>(widget);
                    if (view != nullptr && view->picturesInFlight() > 0) return false;
                }
            }
            return true;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return still;
    }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    HotkeyManager hotkeys{loop};
    std::shared_ptr<FakeScreenProvider> screens = std::make_shared<FakeScreenProvider>(kLaptopScreen);
    int dashboardRequests = 0;
};

// An image as PNG bytes.
inline std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

inline QImage solidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// What a widget paints over a transparent ground (its own alpha kept).
inline QImage renderTransparent(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

}  // namespace corvanta::testing
