#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/Published.h"
#include "Input/InputHudModel.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {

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
