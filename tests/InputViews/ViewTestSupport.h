#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/Published.h"
#include "Input/Views/InputHudModel.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::testing {

// The widget application the views need; made once, offscreen, for the whole test program.
inline void ensureWidgetApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "corvanta_inputviews_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Saves what `widget` draws as <name>.png under $CORVANTA_SCREENSHOT_DIR, else under
// "screenshots" in the working folder (the build's tests folder under CTest).
inline QImage saveScreenshot(QWidget& widget, const std::string& name) {
    const char* configured = std::getenv("CORVANTA_SCREENSHOT_DIR");
    const QString folder = configured != nullptr ? QString::fromUtf8(configured) : QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"))) << name;
    return image;
}

// A small PNG of one colour.
inline std::string pngBytes(Qt::GlobalColor color, int size = 8) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The HUD's model with values the test sets directly; resetToIdle() is counted and returns to idle.
class FakeHudModel final : public InputHudModel {
public:
    Published<InputState> state{InputState::idle()};
    Published<std::optional<InputTrigger>> trigger;
    Published<bool> refining{false};
    Published<std::string> transcript;
    int resets = 0;

    Published<InputState>& currentState() override { return state; }
    Published<std::optional<InputTrigger>>& activeTrigger() override { return trigger; }
    Published<bool>& isDictationRefining() override { return refining; }
    Published<std::string>& currentTranscript() override { return transcript; }
    void resetToIdle() override {
        ++resets;
        state.set(InputState::idle());
    }

    // Enters a state with its trigger, as the machine publishes them (trigger first).
    void enter(InputState next, std::optional<InputTrigger> nextTrigger = std::nullopt) {
        trigger.set(nextTrigger);
        state.set(std::move(next));
    }
};

// Settings in a temporary folder, a manual loop and a fake model.
class HudTest : public ::testing::Test {
protected:
    HudTest() {
        ensureWidgetApplication();
        // English built-in texts whatever the test machine's language.
        setSettings([](AppSettings& s) {
            s.followSystemLanguage = false;
            s.appLanguage = "en";
        });
    }

    void setSettings(const std::function<void(AppSettings&)>& change) { storage->updateSettings(change); }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    std::shared_ptr<FakeHudModel> model = std::make_shared<FakeHudModel>();
};

}  // namespace corvanta::testing
