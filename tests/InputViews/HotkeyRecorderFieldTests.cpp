#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Input/Views/HotkeyRecorderField.h"
#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "support/PixelChecks.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace m = hotkey_modifier;
namespace s = fake_scan;
using testing::colorDistance;
using testing::ensureWidgetApplication;
using testing::overBlack;
using testing::pixelsNear;
using testing::saveScreenshot;

constexpr KeyCode kK = 40;

// A window as a dashboard page has one: a text field with the keyboard focus, a Ctrl+K shortcut
// and the recorder field, on black.
class HotkeyRecorderFieldTest : public ::testing::Test {
protected:
    HotkeyRecorderFieldTest() {
        ensureWidgetApplication();
        uitext::setCurrentLanguage(AppLanguage::en);
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
        window = std::make_unique<QWidget>();
        QPalette black = window->palette();
        black.setColor(QPalette::Window, Qt::black);
        window->setPalette(black);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        edit = new QLineEdit(window.get());
        layout->addWidget(edit);
        field = new HotkeyRecorderField(loop, keyboard, &hotkeys, window.get());
        field->setKey({kK, m::command | m::shift});
        field->onKeyRecorded = [this](const HotkeyConfig& chord) { recorded.push_back(chord); };
        layout->addWidget(field);
        layout->addStretch(1);
        auto* action = new QAction(window.get());
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        QObject::connect(action, &QAction::triggered, [this] { ++shortcutsFired; });
        window->addAction(action);
        window->resize(360, 200);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
    }

    ~HotkeyRecorderFieldTest() override { setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist)); }

    // A key event as the xcb platform delivers it, through the shortcut check first.
    void key(QEvent::Type type, std::uint32_t scan, Qt::Key qtKey, Qt::KeyboardModifiers modifiers = {},
             const QString& text = {}) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(target, 0, qtKey, modifiers, text)) return;
        QKeyEvent event(type, qtKey, modifiers, scan, 0, 0, text);
        QApplication::sendEvent(target, &event);
    }
    void tap(std::uint32_t scan, Qt::Key qtKey, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        key(QEvent::KeyPress, scan, qtKey, modifiers, text);
        key(QEvent::KeyRelease, scan, qtKey, modifiers, text);
    }
    void controlK() {
        key(QEvent::KeyPress, s::controlLeft, Qt::Key_Control, Qt::ControlModifier);
        tap(s::k, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
        key(QEvent::KeyRelease, s::controlLeft, Qt::Key_Control);
    }
    void click() { QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center()); }
    // Runs the posted previews and, after the wait, the commit.
    void settle(std::chrono::milliseconds wait = 0ms) {
        loop.runUntilIdle();
        loop.advance(wait);
        loop.runUntilIdle();
    }
    QImage shot(const std::string& name) {
        QApplication::processEvents();
        return saveScreenshot(*window, name);
    }
    QRect fieldBox() const {
        return field->geometry().adjusted(8, 8, -8, -8);
    }

    ManualMainLoop loop;
    FakeKeyboardState keyboard = FakeKeyboardState::usLayout();
    HotkeyManager hotkeys{loop};
    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    HotkeyRecorderField* field = nullptr;
    std::vector<HotkeyConfig> recorded;
    int shortcutsFired = 0;
};

TEST_F(HotkeyRecorderFieldTest, WhileRecordingKeysReachNeitherTextFieldsNorShortcuts) {
    tap(s::q, Qt::Key_Q, {}, QStringLiteral("q"));
    controlK();
    ASSERT_EQ(edit->text(), QStringLiteral("q"));
    ASSERT_EQ(shortcutsFired, 1);

    click();
    ASSERT_TRUE(field->isRecording());
    tap(s::q, Qt::Key_Q, {}, QStringLiteral("q"));
    controlK();
    settle();
    EXPECT_EQ(field->previewKey(), (HotkeyConfig{kK, m::command}));  // the pending chord, until it is written
    EXPECT_EQ(edit->text(), QStringLiteral("q"));
    EXPECT_EQ(shortcutsFired, 1);
    EXPECT_TRUE(recorded.empty());

    settle(KeyRecorder::recordDelay);
    EXPECT_EQ(recorded, (std::vector<HotkeyConfig>{{kK, m::command}}));
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->key(), (HotkeyConfig{kK, m::command}));

    tap(s::q, Qt::Key_Q, {}, QStringLiteral("q"));
    controlK();
    EXPECT_EQ(edit->text(), QStringLiteral("qq"));
    EXPECT_EQ(shortcutsFired, 2);
}

// Tab reaches the field; Space, Return and Enter start a recording as a click does, and once it
// records every key is one to record, those and Escape included.
TEST_F(HotkeyRecorderFieldTest, TheKeyboardStartsARecordingInWhichEveryKeyIsRecorded) {
    struct Key {
        std::uint32_t scan;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        Key start;
        Key recorded;
        KeyCode stored;
    };
    const Key space{s::space, Qt::Key_Space, {}};
    const Key enter{s::keypadEnter, Qt::Key_Enter, Qt::KeypadModifier};
    const Key returnKey{s::returnKey, Qt::Key_Return, {}};
    const Key escape{s::escape, Qt::Key_Escape, {}};
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus()) << "Tab does not reach the field";
    for (const Case& c : {Case{space, space, 49}, Case{returnKey, escape, 53}, Case{enter, returnKey, 36}}) {
        SCOPED_TRACE(c.stored);
        tap(c.start.scan, c.start.key, c.start.modifiers);
        ASSERT_TRUE(field->isRecording());
        tap(c.recorded.scan, c.recorded.key, c.recorded.modifiers);
        settle();
        EXPECT_TRUE(field->isRecording());
        settle(KeyRecorder::recordDelay);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.back(), (HotkeyConfig{c.stored, 0}));
        EXPECT_FALSE(field->isRecording());
    }
    EXPECT_EQ(recorded.size(), 3U);
    EXPECT_TRUE(edit->text().isEmpty());
}

// Assistive tools see a button named by what the field shows, pressed to start and to stop.
TEST_F(HotkeyRecorderFieldTest, AssistiveToolsSeeAButtonThatStartsAndStopsARecording) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromStdString(field->key().displayString()));
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(field->isRecording());
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromStdString(uitext::holdAllKeysThenRelease()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(field->isRecording());
    EXPECT_TRUE(recorded.empty());
}

TEST_F(HotkeyRecorderFieldTest, TheHotkeysArePausedExactlyWhileRecording) {
    EXPECT_FALSE(hotkeys.isPaused());
    click();
    EXPECT_TRUE(hotkeys.isPaused());
    click();  // a second click stops without recording
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(hotkeys.isPaused());
    EXPECT_TRUE(recorded.empty());

    click();
    EXPECT_TRUE(hotkeys.isPaused());
    window->hide();
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(hotkeys.isPaused());
}

TEST_F(HotkeyRecorderFieldTest, AFieldDyingMidRecordingGivesKeysAndHotkeysBack) {
    // Repaints and new settings never restart or stop a recording; only clicks do.
    click();
    key(QEvent::KeyPress, s::controlLeft, Qt::Key_Control, Qt::ControlModifier);
    settle();
    field->repaint();
    field->setKey({18, 0});
    EXPECT_EQ(field->previewKey(), (HotkeyConfig{0, m::command}));
    EXPECT_TRUE(hotkeys.isPaused());

    // Destroyed mid-recording with a preview still posted: the pause and the event filter go, the
    // posted preview and the scheduled commit find nothing.
    key(QEvent::KeyPress, s::k, Qt::Key_K, Qt::ControlModifier);
    key(QEvent::KeyRelease, s::k, Qt::Key_K, Qt::ControlModifier);
    key(QEvent::KeyRelease, s::controlLeft, Qt::Key_Control);
    ASSERT_GT(loop.pendingCount(), 0U);
    delete field;
    field = nullptr;
    EXPECT_FALSE(hotkeys.isPaused());
    settle(1s);
    EXPECT_TRUE(recorded.empty());
    tap(s::w, Qt::Key_W, {}, QStringLiteral("w"));
    EXPECT_EQ(edit->text(), QStringLiteral("w"));
}

TEST_F(HotkeyRecorderFieldTest, ARefusedKeyIsExplainedAndNeverRecorded) {
    click();
    key(QEvent::KeyPress, s::controlLeft, Qt::Key_Control, Qt::ControlModifier);
    tap(s::a, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    settle();
    EXPECT_TRUE(field->showsRefusal());
    const QImage refused = shot("hotkey_recorder_refused");
    key(QEvent::KeyRelease, s::controlLeft, Qt::Key_Control);
    settle(5s);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(field->isRecording());
    EXPECT_TRUE(field->showsRefusal());
    // The message is drawn in the danger colour.
    EXPECT_GT(pixelsNear(refused, fieldBox(), currentPalette().danger, 60), 5);

    tap(s::k, Qt::Key_K, {}, QStringLiteral("k"));
    settle();
    EXPECT_FALSE(field->showsRefusal());
    settle(KeyRecorder::recordDelay);
    EXPECT_EQ(recorded, (std::vector<HotkeyConfig>{{kK, 0}}));
}

TEST_F(HotkeyRecorderFieldTest, LabelFillAndBorderFollowTheState) {
    const DashboardThemePalette& palette = currentPalette();
    const QImage idle = shot("hotkey_recorder_idle");
    QRect box = fieldBox();
    const QPoint fillPoint(box.left() + 4, box.center().y());
    EXPECT_LE(colorDistance(idle.pixelColor(fillPoint), overBlack(palette.cardTint)), 9);
    EXPECT_EQ(idle.pixelColor(box.left() - 5, box.center().y()), QColor(Qt::black));  // no glow
    EXPECT_GT(pixelsNear(idle, box, palette.textPrimary, 60), 5);                  // the chord's text
    EXPECT_EQ(pixelsNear(idle, box, palette.accent, 60), 0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(field, &enter);
    const QImage hovered = shot("hotkey_recorder_hovered");
    const QPoint borderPoint(box.left(), box.center().y());
    EXPECT_GT(hovered.pixelColor(borderPoint).lightness(), idle.pixelColor(borderPoint).lightness() + 8);

    click();
    const QImage recording = shot("hotkey_recorder_recording");
    box = fieldBox();
    // The accent fill, over the glow that shines through it.
    const QColor fill = recording.pixelColor(box.left() + 4, box.center().y());
    EXPECT_GT(fill.blue(), fill.red() + 20);
    EXPECT_GT(colorDistance(fill, overBlack(palette.cardTint)), 30);
    const QColor border = recording.pixelColor(box.left(), box.center().y());
    EXPECT_GT(border.blue(), border.red() + 60);  // the accent border
    EXPECT_NE(recording.pixelColor(box.left() - 4, box.center().y()), QColor(Qt::black));  // the glow
    EXPECT_GT(pixelsNear(recording, box, palette.accent, 60), 5);  // mark and instruction in accent
    EXPECT_EQ(pixelsNear(recording, box, palette.textPrimary, 30), 0);

    key(QEvent::KeyPress, s::controlLeft, Qt::Key_Control, Qt::ControlModifier);
    key(QEvent::KeyPress, s::k, Qt::Key_K, Qt::ControlModifier);
    settle();
    EXPECT_EQ(field->previewKey(), (HotkeyConfig{kK, m::command}));
    const QImage preview = shot("hotkey_recorder_preview");
    EXPECT_GT(pixelsNear(preview, fieldBox(), palette.accent, 60), 5);
    key(QEvent::KeyRelease, s::k, Qt::Key_K, Qt::ControlModifier);
    key(QEvent::KeyRelease, s::controlLeft, Qt::Key_Control);
    settle(KeyRecorder::recordDelay);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->previewKey(), std::nullopt);

    field->setEnabled(false);
    const QImage disabled = shot("hotkey_recorder_disabled");
    const QColor grey = disabled.pixelColor(fieldBox().left() + 4, fieldBox().center().y());
    EXPECT_LE(std::abs(grey.red() - grey.blue()), 3);  // desaturated
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    EXPECT_FALSE(field->isRecording());
}

}  // namespace
}  // namespace corvanta
