#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "Input/HotkeyWrites.h"
#include "Input/Views/HotkeyRecorderField.h"
#include "DesktopAppSupport.h"
#include "Foundation/QtMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/Linux/X11GlobalInputSource.h"
#include "Platform/Linux/X11KeyboardState.h"
#include "Storage/StorageManager.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

#include <X11/X.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace m = hotkey_modifier;
using testing::TempDir;
using testing::TestKeyboard;

constexpr KeyCode kComma = 43;
constexpr KeyCode kK = 40;

// Caps Lock as the X server has it now.
bool capsLockOn() {
    const auto connection = x11::Connection::open();
    unsigned int state = 0;
    XkbGetIndicatorState(connection->display(), XkbUseCoreKbd, &state);
    return (state & 1U) != 0;
}

// An input state machine at rest: the listener acts on hotkeys only when one is attached.
class IdleStateMachine final : public HotkeyStateTarget {
public:
    InputState currentState() const override { return InputState::idle(); }
    void startTextListening() override {}
    void commitTextInput() override {}
    void cancel() override {}
    void cancelProcessing() override {}
    void handleKeyDown(const GlobalInputEvent&) override {}
};

// The real hotkey listener on the X display with a recorder field in a focused window, the way
// the dashboard has them.
class HotkeyRecorderDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application before any X connection of ours: its own connection replaces the
        // process's X error handler, which the grab probes need to be installed after it.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display (DISPLAY unset)";
        if (testing::xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
        CORVANTA_REQUIRE_X11();
        keyboard = std::make_unique<TestKeyboard>();
        loop = std::make_unique<QtMainLoop>();
        storage = std::make_unique<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), *loop, nullptr, nullptr});
        hotkeys = std::make_unique<HotkeyManager>(*loop);
        hotkeys->stateMachine = stateMachine;
        hotkeys->onDashboardHotkeyPressed = [this] { ++dashboardPresses; };
        hotkeys->onVoiceHotkeyPressed = [this] { ++voicePresses; };
        hotkeys->start(std::make_shared<X11GlobalInputSource>(*loop));
        writes = std::make_unique<HotkeyWrites>(*storage, *hotkeys);

        window = std::make_unique<QWidget>();
        window->setWindowTitle("Corvanta recorder");
        window->setGeometry(300, 300, 320, 120);
        auto* layout = new QVBoxLayout(window.get());
        field = new HotkeyRecorderField(*loop, keyboardState, hotkeys.get(), window.get());
        field->setKey(storage->settings().dashboardHotkey);
        field->onKeyRecorded = [this](const HotkeyConfig& chord) { recorded.push_back(chord); };
        layout->addWidget(field);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(testing::pumpUntil([&] { return window->isActiveWindow(); }, 10s)) << "window never active";
        ASSERT_TRUE(testing::pumpUntil([] { return testing::keyIsGrabbed(XK_comma, ControlMask); }, 10s))
            << "the dashboard hotkey was never grabbed";
    }

    void TearDown() override {
        window.reset();
        if (hotkeys) hotkeys->stop();
    }

    void click() {
        const QPointF centre = QRectF(field->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, field->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, field->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(field, &release);
    }

    // Starts recording and waits until the grabs are gone (the pause reached the X server).
    void startRecording() {
        click();
        ASSERT_TRUE(field->isRecording());
        ASSERT_TRUE(testing::pumpUntil([] { return !testing::keyIsGrabbed(XK_comma, ControlMask); }, 10s))
            << "the hotkeys were not paused";
    }

    std::optional<HotkeyConfig> waitForRecorded() {
        testing::pumpUntil([&] { return !recorded.empty(); }, 10s);
        return recorded.empty() ? std::nullopt : std::optional<HotkeyConfig>(recorded.back());
    }

    TempDir folder;
    std::unique_ptr<QtMainLoop> loop;
    std::unique_ptr<StorageManager> storage;
    std::shared_ptr<IdleStateMachine> stateMachine = std::make_shared<IdleStateMachine>();
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<HotkeyWrites> writes;
    X11KeyboardState keyboardState;
    std::unique_ptr<QWidget> window;
    HotkeyRecorderField* field = nullptr;
    std::unique_ptr<TestKeyboard> keyboard;
    std::vector<HotkeyConfig> recorded;
    int dashboardPresses = 0;
    int voicePresses = 0;
};

TEST_F(HotkeyRecorderDesktopTest, RecordsAChordThatIsAGrabbedHotkeyAndGivesTheGrabBack) {
    keyboard->chord({XK_Control_L}, XK_comma);  // the hotkey works before the recording
    ASSERT_TRUE(testing::pumpUntil([&] { return dashboardPresses == 1; }, 10s));

    startRecording();
    keyboard->chord({XK_Control_L}, XK_comma);
    EXPECT_EQ(waitForRecorded(), (HotkeyConfig{kComma, m::command}));
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->key(), (HotkeyConfig{kComma, m::command}));
    EXPECT_EQ(dashboardPresses, 1);  // the recorded press started nothing
    EXPECT_FALSE(hotkeys->isPaused());
    EXPECT_TRUE(testing::pumpUntil([] { return testing::keyIsGrabbed(XK_comma, ControlMask); }, 10s));
}

TEST_F(HotkeyRecorderDesktopTest, RecordsTheVoiceChordOfModifiersAloneWithoutStartingVoiceInput) {
    field->setAllowModifiersOnly(true);
    startRecording();
    keyboard->press(XK_Super_L);
    keyboard->press(XK_Alt_L);
    keyboard->release(XK_Alt_L);
    keyboard->release(XK_Super_L);
    EXPECT_EQ(waitForRecorded(), (HotkeyConfig{0, m::control | m::option}));
    EXPECT_EQ(voicePresses, 0);
}

TEST_F(HotkeyRecorderDesktopTest, CapsLockOnChangesNothing) {
    ASSERT_FALSE(capsLockOn());
    keyboard->tap(XK_Caps_Lock);
    ASSERT_TRUE(testing::pumpUntil(capsLockOn, 5s));
    struct CapsOff {
        TestKeyboard& keyboard;
        ~CapsOff() {
            if (capsLockOn()) keyboard.tap(XK_Caps_Lock);
        }
    } capsOff{*keyboard};

    startRecording();
    keyboard->chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_EQ(waitForRecorded(), (HotkeyConfig{kK, m::command | m::shift}));
}

TEST_F(HotkeyRecorderDesktopTest, AfterTheWriteTheNewChordIsGrabbedAndTheOldOneReleased) {
    field->onKeyRecorded = [this](const HotkeyConfig& chord) {
        recorded.push_back(chord);
        writes->setChord(HotkeyTarget::openDashboard, chord);
    };
    startRecording();
    keyboard->chord({XK_Control_L, XK_Shift_L}, XK_k);
    ASSERT_EQ(waitForRecorded(), (HotkeyConfig{kK, m::command | m::shift}));
    EXPECT_EQ(storage->settings().dashboardHotkey, (HotkeyConfig{kK, m::command | m::shift}));
    EXPECT_TRUE(testing::pumpUntil([] { return testing::keyIsGrabbed(XK_k, ControlMask | ShiftMask); }, 10s));
    EXPECT_TRUE(testing::pumpUntil([] { return !testing::keyIsGrabbed(XK_comma, ControlMask); }, 10s));
    keyboard->chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(testing::pumpUntil([&] { return dashboardPresses == 1; }, 10s));
}

}  // namespace
}  // namespace corvanta
