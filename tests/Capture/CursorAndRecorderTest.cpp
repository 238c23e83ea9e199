// The caret rectangle, the window video recorder, and the modifier map of synthesized shortcuts.
#include <gtest/gtest.h>

#include "Capture/ContextCapturer.h"
#include "Capture/CursorLocator.h"
#include "Capture/WindowVideoRecorder.h"
#include "CaptureFixture.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta::testing {
namespace {

using Range = AccessibleTextRange;

class CursorLocatorTest : public CaptureFixture {
protected:
    CursorLocator locator{accessibility};
};

TEST_F(CursorLocatorTest, PrefersTheSelectionBoundsThenTheElementFrame) {
    auto field = FakeAccessibleElement::textField("some text", Range{5, -2});
    field->setRangeBounds(QRectF(120, 40, 0, 18));
    field->setFrame(QRectF(100, 30, 400, 200));
    accessibility->setFocusedElement(field);

    EXPECT_EQ(locator.caretRect(), QRectF(120, 40, 0, 18));
    EXPECT_EQ(field->boundsQueries(), std::vector<Range>{(Range{5, 0})});  // a negative length asks for the caret

    field->setRangeBounds(std::nullopt);
    EXPECT_EQ(locator.caretRect(), QRectF(100, 30, 400, 200));

    field->setSelectedRange(Range{Range::notFound, 0});
    EXPECT_EQ(locator.caretRect(), QRectF(100, 30, 400, 200));

    field->setFrame(std::nullopt);
    EXPECT_EQ(locator.caretRect(), std::nullopt);
}

TEST_F(CursorLocatorTest, NothingWithoutTrustOrFocus) {
    EXPECT_EQ(locator.caretRect(), std::nullopt);
    auto field = FakeAccessibleElement::textField("x", Range{0, 0});
    field->setFrame(QRectF(0, 0, 10, 10));
    accessibility->setFocusedElement(field);
    accessibility->setTrusted(false);
    EXPECT_EQ(locator.caretRect(), std::nullopt);
}

class WindowVideoRecorderTest : public CaptureFixture {
protected:
    void SetUp() override { screens->setWindowImage(FakeScreenCapture::testImage(200, 100)); }

    ContextCapturer capturer{accessibility, keys, pasteboard, frontmost, screens};
};

TEST_F(WindowVideoRecorderTest, CapturesAFrameEveryIntervalUntilStopped) {
    WindowVideoRecorder recorder(loop, capturer);
    recorder.start();
    EXPECT_TRUE(recorder.isCapturing());
    driveUntil([&] { return recorder.frames().size() == 3; });
    EXPECT_EQ(loop.now(), milliseconds(1000));  // frames at 0, 500 and 1000 ms

    const auto frames = recorder.stop();
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(recorder.isCapturing());
    loop.advance(milliseconds(5000));
    EXPECT_TRUE(recorder.frames().empty());
    EXPECT_EQ(screens->windowCaptures(), 3);
}

TEST_F(WindowVideoRecorderTest, StopsByItselfAtTheFrameLimit) {
    WindowVideoRecorder recorder(loop, capturer, milliseconds(100), 4);
    recorder.start();
    driveUntil([&] { return !recorder.isCapturing(); });
    EXPECT_EQ(recorder.frames().size(), 4u);
    EXPECT_EQ(loop.now(), milliseconds(300));
}

TEST_F(WindowVideoRecorderTest, RespectsTheScreenshotModeNone) {
    capturer.setScreenshotSettings({ScreenshotMode::none, 0.7, 1920});
    WindowVideoRecorder recorder(loop, capturer, milliseconds(100), 3);
    recorder.start();
    loop.advance(milliseconds(1000));
    EXPECT_TRUE(recorder.frames().empty());
    EXPECT_EQ(screens->windowCaptures(), 0);
}

// Stored shortcuts keep the settings files' modifier bits; synthesized ones go out as
// Command -> Ctrl, Option -> Alt, Control -> Super, Shift -> Shift.
TEST(SynthesizedKeysTest, ModifierMapBothWays) {
    struct Case {
        std::uint64_t stored;
        Modifiers onLinux;
    };
    const std::vector<Case> cases = {
        {hotkey_modifier::command, Modifier::ctrl},
        {hotkey_modifier::option, Modifier::alt},
        {hotkey_modifier::control, Modifier::super},
        {hotkey_modifier::shift, Modifier::shift},
        {hotkey_modifier::command | hotkey_modifier::shift, Modifier::ctrl | Modifier::shift},
        {0, Modifiers()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modifiersFromStored(c.stored), c.onLinux) << c.stored;
        EXPECT_EQ(storedFromModifiers(c.onLinux), c.stored) << c.stored;
    }
    // Function has no Linux key; Caps Lock is not a modifier of a chord.
    EXPECT_EQ(modifiersFromStored(hotkey_modifier::function | hotkey_modifier::capsLock | hotkey_modifier::option),
              Modifiers(Modifier::alt));
    EXPECT_EQ(standardChord(EditShortcut::paste), (KeyChord{keys::v, Modifier::ctrl}));
    EXPECT_EQ(standardChord(EditShortcut::copy), (KeyChord{keys::c, Modifier::ctrl}));
    EXPECT_EQ(standardChord(EditShortcut::selectAll), (KeyChord{keys::a, Modifier::ctrl}));
}

}  // namespace
}  // namespace corvanta::testing
