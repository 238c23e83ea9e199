#include "TextSelection/ToolboxFixture.h"

#include "Foundation/Log.h"

namespace corvanta::testing {
namespace {

namespace m = hotkey_modifier;

class HandOverTest : public ToolboxFixture {
protected:
    // Starts with an idle probe already spent, so that only gestures read.
    void startQuiet() {
        start();
        loop.advance(100ms);
    }
    void selectByKeyboard() { keyUp(124, m::shift); }
};

TEST_F(HandOverTest, AStableTextIsShownOnceAfterTheHold) {
    capture->text = "  stable text \n";
    start();
    loop.advance(499ms);
    EXPECT_EQ(panel->shows, 0);
    loop.advance(1ms);
    EXPECT_EQ(panel->shows, 1);
    EXPECT_EQ(model.selection.value(), "stable text");
    EXPECT_EQ(controller->currentSelectionText(), "stable text");
    EXPECT_EQ(capture->copies, 1);  // the confirmation copy
    loop.advance(10s);
    EXPECT_EQ(panel->shows, 1);
}

TEST_F(HandOverTest, AChangingTextIsShownOnlyOnceItHoldsStill) {
    startQuiet();
    for (int step = 0; step < 8; ++step) {
        capture->text = "growing " + std::to_string(step);
        selectByKeyboard();
        loop.advance(300ms);
        EXPECT_EQ(panel->shows, 0) << step;
    }
    loop.advance(1s);
    EXPECT_EQ(panel->shows, 1);
    EXPECT_EQ(model.selection.value(), "growing 7");
}

TEST_F(HandOverTest, TheConfirmationCopyWinsOverAccessibilityUnlessItIsEmpty) {
    struct Case {
        const char* name;
        std::optional<std::string> accessibility;
        std::optional<std::string> copied;
        std::optional<std::string> shown;
        std::optional<int> copies;  // nullopt: not counted
    };
    const std::vector<Case> cases = {
        {"copy differs", "accessible", "copied text", "copied text", 1},
        {"copy blank", "accessible", " \n ", "accessible", 1},
        {"copy nothing", "accessible", std::nullopt, "accessible", 1},
        // Read by the gesture's clipboard probe, it is shown as read, without a confirmation.
        {"clipboard only", std::nullopt, "from the clipboard", "from the clipboard", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->stopTextSelection();
        capture->text = std::nullopt;
        capture->copied = std::nullopt;
        capture->copies = 0;
        startQuiet();
        capture->text = c.accessibility;
        capture->copied = c.copied;
        selectByKeyboard();
        loop.advance(1200ms);
        EXPECT_EQ(controller->currentSelectionText(), c.shown);
        if (c.copies) {
            EXPECT_EQ(capture->copies, *c.copies);
        }
    }
}

TEST_F(HandOverTest, ARangeWithoutTextIsConfirmedByOneCopyPerSignature) {
    capture->range = AccessibleTextRange{10, 25};
    capture->copied = std::nullopt;
    start();
    loop.advance(3s);
    // Nothing came of the copy: nothing is shown and the range is not tried again.
    EXPECT_EQ(capture->copies, 1);
    EXPECT_FALSE(panel->visible());

    // The same range in another application is another selection.
    frontmost->setApplication(ApplicationInfo{"kate", "kate", 99});
    capture->copied = "ranged words";
    loop.advance(3s);
    EXPECT_EQ(capture->copies, 2);
    EXPECT_EQ(controller->currentSelectionText(), "ranged words");
}

TEST_F(HandOverTest, AZeroLengthRangeHidesEvenAPinnedPanel) {
    capture->text = "pinned words";
    start();
    loop.advance(600ms);
    ASSERT_TRUE(panel->visible());
    generator->delay = 10s;
    panel->press(TextSelectionAction::preset(TextSelectionPresetAction::explain));
    ASSERT_TRUE(controller->isPinnedUntilDismiss());
    capture->text = std::nullopt;
    capture->range = AccessibleTextRange{7, 0};
    loop.advance(300ms);
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(controller->isPinnedUntilDismiss());
}

TEST_F(HandOverTest, ClearingThePendingSelectionShowsTheSameTextAgain) {
    capture->text = "again";
    start();
    loop.advance(600ms);
    ASSERT_EQ(panel->shows, 1);
    loop.advance(3s);
    EXPECT_EQ(panel->shows, 1);
    controller->clearPendingSelection();
    loop.advance(3s);
    EXPECT_EQ(panel->shows, 2);
}

TEST_F(HandOverTest, WithAModifierHeldNoKeyIsSentAndTheAccessibilityTextShows) {
    startQuiet();
    keyboard->held = m::command;
    capture->text = "held selection";
    capture->copied = "never copied";
    selectByKeyboard();
    loop.advance(1s);
    EXPECT_TRUE(keys->presses().empty());
    EXPECT_EQ(capture->copies, 0);
    EXPECT_EQ(controller->currentSelectionText(), "held selection");

    // Nor does the clipboard probe copy anything while it is held.
    controller->stopTextSelection();
    capture->text = std::nullopt;
    startQuiet();
    selectByKeyboard();
    loop.advance(1s);
    EXPECT_TRUE(keys->presses().empty());
    EXPECT_FALSE(panel->visible());
}

TEST_F(HandOverTest, ThePrimarySelectionOfTheFrontmostApplicationIsReadWithoutAKey) {
    startQuiet();
    capture->copied = "copied instead";
    input->sendMouse({GlobalMouseEvent::Button::left, true, {100, 100}, 0});
    primary->announce({77, 1234, true}, "  from primary ");
    input->sendMouse({GlobalMouseEvent::Button::left, false, {300, 100}, 0});
    loop.advance(1s);
    EXPECT_EQ(controller->currentSelectionText(), "from primary");
    EXPECT_TRUE(keys->presses().empty());
    EXPECT_GE(primary->reads, 1);

    // With accessibility text too, the primary selection confirms it instead of a copy.
    controller->stopTextSelection();
    startQuiet();
    primary->reads = 0;
    capture->text = "accessible";
    input->sendMouse({GlobalMouseEvent::Button::left, true, {100, 100}, 0});
    primary->announce({77, 1300, true}, "primary words");
    input->sendMouse({GlobalMouseEvent::Button::left, false, {300, 100}, 0});
    loop.advance(1s);
    EXPECT_EQ(controller->currentSelectionText(), "primary words");
    EXPECT_TRUE(keys->presses().empty());
}

TEST_F(HandOverTest, APrimaryOwnerOfAnotherApplicationOrAnOlderChangeIsNotUsed) {
    struct Case {
        const char* name;
        bool ownerIsActive;
        bool beforeGesture;
        bool selfOwned;
    };
    const std::vector<Case> cases = {{"another application", false, false, false},
                                     {"changed before the gesture", true, true, false},
                                     {"our own selection", true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->stopTextSelection();
        loop.advance(1s);  // past the previous case's clipboard cooldown
        keys->clear();
        primary->reads = 0;
        primary->selfOwned = c.selfOwned;
        startQuiet();
        capture->copied = "copied words";
        if (c.beforeGesture) {
            primary->announce({77, 1, c.ownerIsActive}, "stale");
            loop.advance(100ms);
        }
        input->sendMouse({GlobalMouseEvent::Button::left, true, {100, 100}, 0});
        if (!c.beforeGesture) primary->announce({77, 2, c.ownerIsActive}, "other words");
        input->sendMouse({GlobalMouseEvent::Button::left, false, {300, 100}, 0});
        loop.advance(1s);
        EXPECT_EQ(primary->reads, 0);
        EXPECT_EQ(controller->currentSelectionText(), "copied words");
        EXPECT_FALSE(keys->presses().empty());
    }
}

TEST_F(HandOverTest, APasswordFieldIsNotReadThroughThePrimarySelection) {
    startQuiet();
    capture->password = true;
    input->sendMouse({GlobalMouseEvent::Button::left, true, {100, 100}, 0});
    primary->announce({77, 5, true}, "secret");
    input->sendMouse({GlobalMouseEvent::Button::left, false, {300, 100}, 0});
    loop.advance(1s);
    EXPECT_EQ(primary->reads, 0);
    EXPECT_NE(controller->currentSelectionText(), "secret");
}

struct DismissCase {
    const char* name;
    bool autoDismiss;
    double seconds;
    bool selectionStays;
    bool pointerInside;
    std::optional<milliseconds> hiddenAfter;  // nullopt: still visible after 30 s
};

TEST_F(HandOverTest, DismissalRules) {
    const std::vector<DismissCase> cases = {
        {"auto-dismiss after 3 s", true, 3.0, true, false, 3000ms},
        {"0.5 s means 1.2 s", true, 0.5, true, false, 1200ms},
        {"60 s means 20 s", true, 60.0, true, false, 20000ms},
        {"the pointer rests on it", true, 3.0, true, true, std::nullopt},
        {"off, selection gone: the grace after the last show", false, 3.0, false, false, 3000ms},
        {"off, selection stays", false, 3.0, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->stopTextSelection();
        setSettings([&](AppSettings& s) {
            s.textSelectionAutoDismissEnabled = c.autoDismiss;
            s.textSelectionAutoDismissSeconds = c.seconds;
        });
        capture->text = std::string("dismiss ") + c.name;
        start();
        loop.advance(500ms);
        ASSERT_TRUE(panel->visible());
        const milliseconds shownAt = loop.now();
        model.isPointerInside.set(c.pointerInside);
        if (!c.selectionStays) capture->text = std::nullopt;
        std::optional<milliseconds> hidden;
        while (loop.now() - shownAt < 30s && !hidden) {
            loop.advance(50ms);
            if (!panel->visible()) hidden = loop.now() - shownAt;
        }
        if (!c.hiddenAfter) {
            EXPECT_FALSE(hidden);
        } else {
            ASSERT_TRUE(hidden);
            EXPECT_GE(*hidden, *c.hiddenAfter);
            EXPECT_LE(*hidden, *c.hiddenAfter + 300ms);
        }
    }
}

TEST_F(HandOverTest, EachVisibilityChangeIsAnnouncedOnce) {
    std::vector<bool> announced;
    const Subscription subscription = controller->subscribeOverlayVisibility([&](bool v) { announced.push_back(v); });
    capture->text = "first";
    start();
    loop.advance(600ms);
    capture->text = "second";
    loop.advance(1s);
    EXPECT_EQ(panel->shows, 2);
    controller->hidePanel();
    controller->hidePanel();
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
}

TEST_F(HandOverTest, ABusyPipelineHidesThePanelAndForgetsTheSelection) {
    capture->text = "busy";
    start();
    loop.advance(600ms);
    ASSERT_TRUE(panel->visible());
    const int reads = capture->textReads;
    controller->setSuspended(true);
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(controller->currentSelectionText());
    loop.advance(5s);
    EXPECT_EQ(capture->textReads, reads);
}

TEST_F(HandOverTest, NoDiagnosticCarriesTheSelectedText) {
    const ScopedLogCapture logs;
    const std::string secret = "Sensitive Selected Words";
    capture->text = secret;
    capture->copied = secret;
    start();
    loop.advance(600ms);
    generator->respond = [](const GenerationRequest&, std::size_t) -> GenerationResult {
        throw std::runtime_error("the model is away");
    };
    panel->press(TextSelectionAction::preset(TextSelectionPresetAction::rewrite));
    loop.advance(1s);
    ASSERT_EQ(model.errorText.value(), "the model is away");
    for (const std::string& line : logs.lines()) EXPECT_EQ(line.find("Sensitive"), std::string::npos) << line;
}

}  // namespace
}  // namespace corvanta::testing
