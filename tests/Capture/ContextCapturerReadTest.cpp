// Accessibility reads of the context capturer: snapshots, selected text and ranges, the window
// search and its limits, password fields and an untrusted desktop.
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "Capture/ContextCapturer.h"
#include "Foundation/Text.h"

namespace corvanta::testing {
namespace {

using Range = AccessibleTextRange;

class ContextCapturerReadTest : public CaptureFixture {
protected:
    ContextCapturer capturer{accessibility, keys, pasteboard, frontmost, screens};

    std::shared_ptr<FakeAccessibleElement> focus(std::string value, std::optional<Range> selection) {
        auto field = FakeAccessibleElement::textField(std::move(value), selection);
        accessibility->setFocusedElement(field);
        return field;
    }

    // A window whose only descendant chain ends, `depth` levels down, in a text field selecting
    // `selected`.
    std::shared_ptr<FakeAccessibleElement> windowWithSelectionAtDepth(int depth, const std::string& selected) {
        auto window = std::make_shared<FakeAccessibleElement>();
        auto parent = window;
        for (int level = 1; level < depth; ++level) {
            auto group = std::make_shared<FakeAccessibleElement>();
            parent->addChild(group);
            parent = group;
        }
        parent->addChild(FakeAccessibleElement::textField(selected, Range{0, static_cast<std::int64_t>(text::utf16Length(selected))}));
        accessibility->setFocusedWindow(window);
        return window;
    }

    // The non-blocking read; the fake backend answers at once. Fails the test when no answer came.
    std::optional<AccessibilityTextSnapshot> readWithoutBlocking() {
        std::optional<std::optional<AccessibilityTextSnapshot>> answer;
        capturer.readFocusedTextSnapshot([&answer](std::optional<AccessibilityTextSnapshot> snapshot) {
            answer = std::move(snapshot);
        });
        EXPECT_TRUE(answer.has_value()) << "the read never answered";
        return answer.value_or(std::nullopt);
    }

    std::optional<std::string> selectedText(bool searchWindow) {
        return run(capturer.fetchSelectedText(searchWindow)).take();
    }
    std::optional<Range> selectedRange(bool searchWindow) {
        return run(capturer.fetchSelectedTextRange(searchWindow)).take();
    }
};

// The synchronous and the asynchronous snapshot read agree, and hand over the field's UTF-16
// selection untouched, whatever script the text is in.
TEST_F(ContextCapturerReadTest, SnapshotsCarryTheTextAndItsUtf16Selection) {
    struct Case {
        const char* name;
        std::string value;
        std::optional<Range> selection;
        std::string selectedText;
    };
    const std::vector<Case> cases = {
        {"caret after ASCII", "Hello world", Range{11, 0}, ""},
        {"emoji with skin tone is four units", "Hi 👋🏽 there", Range{3, 4}, "👋🏽"},
        {"CJK after an astral emoji", "😀你好世界", Range{3, 2}, "好世"},
        {"no selection reported", "plain", std::nullopt, ""},
        {"location not found", "plain", Range{Range::notFound, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focus(c.value, c.selection);
        const AccessibilityTextSnapshot expected{c.value, c.selection};
        EXPECT_EQ(capturer.fetchFocusedTextSnapshotOnMain(), expected);
        EXPECT_EQ(run(capturer.fetchFocusedTextSnapshot()).take(), expected);
        EXPECT_EQ(run(capturer.focusedTextSnapshot()).take(), expected);
        EXPECT_EQ(readWithoutBlocking(), expected);
        EXPECT_EQ(selectedText(false).value_or(""), c.selectedText);
    }
}

TEST_F(ContextCapturerReadTest, SelectionReadsOverEmojiAndCjkUseUtf16Units) {
    const std::string value = "ok 👍 好的 🇯🇵!";
    // "好的" starts after "ok " (3), the thumbs-up (2) and a space (1).
    focus(value, Range{6, 2});
    EXPECT_EQ(selectedText(false), "好的");
    EXPECT_EQ(selectedRange(false), (Range{6, 2}));
    EXPECT_EQ(run(capturer.fetchSelectedTextLength()).take(), 2);

    // A flag is two astral code points: four UTF-16 units.
    focus(value, Range{9, 4});
    EXPECT_EQ(selectedText(false), "🇯🇵");
}

TEST_F(ContextCapturerReadTest, NothingIsReadWithoutAFocusedTextValue) {
    EXPECT_EQ(capturer.fetchFocusedTextSnapshotOnMain(), std::nullopt);  // nothing focused
    auto button = std::make_shared<FakeAccessibleElement>();  // focused, but holds no text
    accessibility->setFocusedElement(button);
    EXPECT_EQ(capturer.fetchFocusedTextSnapshotOnMain(), std::nullopt);
    EXPECT_EQ(run(capturer.fetchFocusedTextSnapshot()).take(), std::nullopt);
    EXPECT_EQ(readWithoutBlocking(), std::nullopt);
    EXPECT_EQ(selectedText(true), std::nullopt);
}

// A password field is never read, and its presence ends the selection reads before the window
// is searched.
TEST_F(ContextCapturerReadTest, PasswordFieldsAreNeverRead) {
    auto password = focus("hunter2", Range{0, 7});
    password->setPasswordField(true);
    windowWithSelectionAtDepth(1, "elsewhere");

    EXPECT_EQ(capturer.fetchFocusedTextSnapshotOnMain(), std::nullopt);
    EXPECT_EQ(run(capturer.fetchFocusedTextSnapshot()).take(), std::nullopt);
    EXPECT_EQ(readWithoutBlocking(), std::nullopt);
    EXPECT_EQ(selectedText(true), std::nullopt);
    EXPECT_EQ(selectedRange(true), std::nullopt);
    EXPECT_EQ(run(capturer.fetchSelectedTextLength()).take(), std::nullopt);
    EXPECT_EQ(password->textReads(), 0);
    EXPECT_EQ(password->rangeReads(), 0);
}

TEST_F(ContextCapturerReadTest, AnUntrustedProcessReadsNothing) {
    auto field = focus("Secret plans", Range{0, 6});
    auto window = windowWithSelectionAtDepth(2, "visible");
    accessibility->setTrusted(false);

    EXPECT_EQ(capturer.fetchFocusedTextSnapshotOnMain(), std::nullopt);
    EXPECT_EQ(run(capturer.focusedTextSnapshot()).take(), std::nullopt);
    EXPECT_EQ(readWithoutBlocking(), std::nullopt);
    EXPECT_EQ(selectedText(true), std::nullopt);
    EXPECT_EQ(selectedRange(true), std::nullopt);
    EXPECT_EQ(run(capturer.fetchSelectedTextLength()).take(), std::nullopt);
    EXPECT_EQ(field->textReads() + field->rangeReads(), 0);
    EXPECT_EQ(window->textReads() + window->rangeReads(), 0);
}

TEST_F(ContextCapturerReadTest, WindowSearchReachesSixLevelsDown) {
    focus("caret only", Range{3, 0});
    struct Case {
        int depth;
        bool found;
    };
    for (const auto& c : {Case{1, true}, Case{6, true}, Case{7, false}}) {
        SCOPED_TRACE(c.depth);
        windowWithSelectionAtDepth(c.depth, "deep text");
        EXPECT_EQ(selectedText(true), c.found ? std::optional<std::string>("deep text") : std::nullopt);
        EXPECT_EQ(selectedRange(true), (c.found ? Range{0, 9} : Range{3, 0}));
        // Without the search only the focused field counts.
        EXPECT_EQ(selectedText(false), std::nullopt);
        EXPECT_EQ(selectedRange(false), (Range{3, 0}));
    }
}

// The window counts as the first of the 220 elements; its children follow in order.
TEST_F(ContextCapturerReadTest, WindowSearchLooksAtNoMoreThan220Elements) {
    focus("", Range{0, 0});
    struct Case {
        int selectedChild;
        bool found;
    };
    for (const auto& c : {Case{0, true}, Case{218, true}, Case{219, false}, Case{400, false}}) {
        SCOPED_TRACE(c.selectedChild);
        auto window = std::make_shared<FakeAccessibleElement>();
        std::vector<std::shared_ptr<FakeAccessibleElement>> children;
        for (int i = 0; i < 500; ++i) {
            auto child = FakeAccessibleElement::textField("item", i == c.selectedChild ? Range{0, 4} : Range{0, 0});
            window->addChild(child);
            children.push_back(child);
        }
        accessibility->setFocusedWindow(window);
        EXPECT_EQ(selectedText(true).has_value(), c.found);
        EXPECT_EQ(children[219]->textReads(), 0);  // the 221st element is never looked at
    }
}

// Breadth-first: a shallow selection wins over a deeper one listed earlier, and password fields
// on the way are skipped unread.
TEST_F(ContextCapturerReadTest, WindowSearchIsBreadthFirstAndSkipsPasswordFields) {
    focus("", std::nullopt);
    auto window = std::make_shared<FakeAccessibleElement>();
    auto group = std::make_shared<FakeAccessibleElement>();
    group->addChild(FakeAccessibleElement::textField("deeper", Range{0, 6}));
    auto password = FakeAccessibleElement::textField("hunter2", Range{0, 7});
    password->setPasswordField(true);
    window->addChild(group);
    window->addChild(password);
    window->addChild(FakeAccessibleElement::textField("shallow", Range{0, 7}));
    accessibility->setFocusedWindow(window);

    EXPECT_EQ(selectedText(true), "shallow");
    EXPECT_EQ(selectedRange(true), (Range{0, 7}));
    EXPECT_EQ(password->textReads() + password->rangeReads(), 0);
}

TEST_F(ContextCapturerReadTest, SelectionLengthReadsNegativeAsZero) {
    struct Case {
        std::optional<Range> range;
        std::optional<std::int64_t> length;
    };
    for (const auto& c : {Case{Range{2, -3}, 0}, Case{Range{2, 5}, 5}, Case{Range{0, 0}, 0}, Case{std::nullopt, std::nullopt}}) {
        focus("some text here", c.range);
        EXPECT_EQ(run(capturer.fetchSelectedTextLength()).take(), c.length);
    }
}

}  // namespace
}  // namespace corvanta::testing
