#include <gtest/gtest.h>

#include <memory>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/Linux/X11GlobalInputSource.h"
#include "Settings/InputSettingsBindings.h"
#include "Storage/StorageManager.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

#include <X11/keysym.h>

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A state machine at rest that counts text-input starts.
class TextInputStarts final : public HotkeyStateTarget {
public:
    InputState currentState() const override { return InputState::idle(); }
    void startTextListening() override { ++starts; }
    void commitTextInput() override {}
    void cancel() override {}
    void cancelProcessing() override {}
    void handleKeyDown(const GlobalInputEvent&) override {}
    int starts = 0;
};

// The text-input page's hotkey binding on the real X11 source: the new chord is grabbed (its press
// never reaches the focused window) and the old one is released to the window.
TEST(InputPageGrabTest, ANewTextInputChordIsSwallowedAndTheOldKeyReachesTheWindow) {
    CORVANTA_REQUIRE_X11();
    testing::TempDir folder;
    ManualMainLoop loop;
    StorageManager storage(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    testing::TestWindow window(testing::TestWindow::Options{});
    testing::TestKeyboard keyboard;
    HotkeyManager hotkeys(loop);
    auto source = std::make_shared<X11GlobalInputSource>(loop);
    auto target = std::make_shared<TextInputStarts>();
    hotkeys.stateMachine = target;
    hotkeys.start(source);
    ASSERT_TRUE(testing::waitFor([] { return testing::keyIsGrabbed(XK_grave); }, 10s));  // the stored default

    InputSettingsBindings bindings(storage, hotkeys, nullptr);
    bindings.hotkeys().setChord(HotkeyTarget::textInput, HotkeyConfig{11, 0});  // B
    ASSERT_TRUE(testing::waitFor([] { return testing::keyIsGrabbed(XK_b) && !testing::keyIsGrabbed(XK_grave); }, 10s));

    keyboard.tap(XK_b);
    keyboard.tap(XK_grave);
    keyboard.tap(XK_x);
    // The loop answers the source's swallow questions while the keys arrive.
    loop.runUntil([&] { return window.typed().ends_with("x"); }, 10s);
    loop.runUntilIdle();
    EXPECT_EQ(window.waitForTyped("`x", 10s), "`x");
    EXPECT_EQ(target->starts, 1);
    hotkeys.stop();
}

}  // namespace
}  // namespace corvanta
