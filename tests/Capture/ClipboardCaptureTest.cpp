// The clipboard fallback of the context capturer: copy, wait, change-count check, optional
// select-all, and the restore of every saved pasteboard item.
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "Capture/ContextCapturer.h"
#include "Foundation/Log.h"

namespace corvanta::testing {
namespace {

using Press = FakeKeySynthesizer::Press;

class ClipboardCaptureTest : public CaptureFixture {
protected:
    void SetUp() override {
        pasteboard->simulateOwnerChange(original);
        keys->setReaction([this](const Press& press) { react(press); });
    }

    // The frontmost application: copies its selection `copyDelay` after the copy shortcut (when
    // something is selected); select-all selects its whole text.
    void react(const Press& press) {
        if (press.shortcut == EditShortcut::selectAll) selection = wholeText;
        if (press.shortcut == EditShortcut::copy && !selection.empty()) {
            loop.postAfter(copyDelay, [this, copied = selection] { pasteboard->simulateCopy(copied); });
        }
    }

    std::optional<std::string> capture(bool selectAllIfEmpty) {
        return run(capturer.captureSelectionViaClipboard(selectAllIfEmpty)).take();
    }

    static Press copyAt(int ms) { return {ctrl(keys::c), EditShortcut::copy, milliseconds(ms)}; }
    static Press selectAllAt(int ms) { return {ctrl(keys::a), EditShortcut::selectAll, milliseconds(ms)}; }

    const PasteboardItems original = {
        {{{"text/plain;charset=utf-8", "old clip"}, {"text/html", "<b>old clip</b>"}}},
        {{{"image/png", std::string("\x89PNG fake", 9)}, {"x-special/app-owned", "token"}}},
    };
    std::string selection;
    std::string wholeText = "The whole document";
    milliseconds copyDelay{0};
    ContextCapturer capturer{accessibility, keys, pasteboard, frontmost, screens};
};

TEST_F(ClipboardCaptureTest, CopiesTheSelectionAndPutsEverySavedItemBack) {
    selection = "世界 ok";
    ScopedLogCapture logs;

    EXPECT_EQ(capture(false), "世界 ok");
    EXPECT_EQ(keys->presses(), std::vector<Press>{copyAt(0)});
    EXPECT_EQ(pasteboard->items(), original);
    EXPECT_EQ(pasteboard->restoreCount(), 1);
    EXPECT_TRUE(logs.contains("[ContextCapturer] Clipboard fallback captured selection, length: 5"));
}

// The pasteboard is read once, copyWait after the shortcut: a copy that lands later is missed.
TEST_F(ClipboardCaptureTest, ReadsThePasteboardOnlyWhenItChangedWithinTheWait) {
    struct Case {
        int copyDelayMs;
        bool captured;
    };
    for (const auto& c : {Case{0, true}, Case{119, true}, Case{121, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.copyDelayMs);
        selection = "picked";
        copyDelay = milliseconds(c.copyDelayMs);
        const int restoresBefore = pasteboard->restoreCount();
        const auto started = loop.now();

        const auto copied = capture(false);

        EXPECT_EQ(copied.has_value(), c.captured);
        EXPECT_EQ(loop.now() - started, ContextCapturer::copyWait);
        EXPECT_EQ(pasteboard->restoreCount() - restoresBefore, c.captured ? 1 : 0);
        EXPECT_EQ(pasteboard->items(), original);
        loop.advance(milliseconds(2000));  // let a late copy land, then start afresh
        pasteboard->simulateOwnerChange(original);
    }
}

TEST_F(ClipboardCaptureTest, WithNothingSelectedSelectsAllAndCopiesAgainOnlyWhenAsked) {
    ScopedLogCapture logs;
    EXPECT_EQ(capture(false), std::nullopt);
    EXPECT_EQ(keys->presses(), std::vector<Press>{copyAt(0)});
    EXPECT_EQ(pasteboard->restoreCount(), 0);  // nothing changed, nothing to put back
    EXPECT_TRUE(logs.contains("[ContextCapturer] Clipboard fallback captured nothing"));

    keys->clear();
    const auto started = static_cast<int>(loop.now().count());
    EXPECT_EQ(capture(true), "The whole document");
    EXPECT_EQ(keys->presses(), (std::vector<Press>{copyAt(started), selectAllAt(started + 120), copyAt(started + 200)}));
    EXPECT_EQ(pasteboard->items(), original);
}

TEST_F(ClipboardCaptureTest, SelectAllIsSkippedWhenTheFirstCopyWorked) {
    selection = "already selected";
    EXPECT_EQ(capture(true), "already selected");
    EXPECT_EQ(keys->presses(), std::vector<Press>{copyAt(0)});
}

// A terminal has no select-all shortcut: no Ctrl+A is sent and nothing more is copied.
TEST_F(ClipboardCaptureTest, NoSelectAllWhereTheApplicationHasNone) {
    keys->setShortcutUnavailable(EditShortcut::selectAll);
    EXPECT_EQ(capture(true), std::nullopt);
    EXPECT_EQ(keys->presses(), std::vector<Press>{copyAt(0)});
}

TEST_F(ClipboardCaptureTest, CancellationDuringTheWaitStillRestoresThePasteboard) {
    selection = "half way";
    std::optional<Outcome<std::optional<std::string>>> outcome;
    auto handle = spawn<std::optional<std::string>>(loop, capturer.captureSelectionViaClipboard(false),
                                                    [&](auto result) { outcome.emplace(std::move(result)); });
    driveUntil([&] { return !keys->presses().empty(); });
    loop.advance(milliseconds(50));  // the application has copied; the capture still waits
    ASSERT_NE(pasteboard->items(), original);

    handle.cancel();
    driveUntil([&] { return outcome.has_value(); });

    EXPECT_TRUE(outcome->cancelled());
    EXPECT_EQ(pasteboard->items(), original);
}

TEST_F(ClipboardCaptureTest, APasswordFieldIsNotCopiedFrom) {
    auto password = FakeAccessibleElement::textField("hunter2", AccessibleTextRange{0, 7});
    password->setPasswordField(true);
    accessibility->setFocusedElement(password);
    selection = "hunter2";

    EXPECT_EQ(capture(true), std::nullopt);
    EXPECT_TRUE(keys->presses().empty());
    EXPECT_EQ(pasteboard->saveCount(), 0);
    EXPECT_EQ(pasteboard->items(), original);
}

}  // namespace
}  // namespace corvanta::testing
