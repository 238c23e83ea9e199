#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <X11/keysym.h>

#include "DesktopAppSupport.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "X11TestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TestKeyboard;
using testing::ZenityDialog;

// "ab你好😀x": GTK counts the emoji as one character, Qt and Corvanta as two UTF-16 units.
const std::string kMixed = "ab\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80x";
const std::string kEmojiX = "\xF0\x9F\x98\x80x";
const std::string kWorld = "\xE4\xB8\x96\xE7\x95\x8C";  // 世界
const std::string kReplaced = "ab\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C";

class AccessibilityDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_TRUE(testing::zenityAvailable()) << "zenity is missing (scripts/setup.sh installs it)";
        accessibility_ = std::make_unique<AtspiAccessibility>(AtspiAccessibility::Options{2000ms});
        ASSERT_TRUE(accessibility_->requestTrust()) << "the session's accessibility bus did not answer";
        EXPECT_TRUE(accessibility_->isTrusted());
    }

    // The focused element once `accepted` holds for it (applications announce focus a moment
    // after their window gets it).
    std::shared_ptr<AccessibleElement> focusedWhere(const std::function<bool(AccessibleElement&)>& accepted) {
        std::shared_ptr<AccessibleElement> found;
        testing::pumpUntil(
            [&] {
                auto element = accessibility_->focusedElement();
                if (element && accepted(*element)) found = element;
                return found != nullptr;
            },
            20s);
        return found;
    }

    std::shared_ptr<AccessibleElement> focusedWithValue(const std::string& value) {
        return focusedWhere([&](AccessibleElement& element) { return element.value() == value; });
    }

    // The non-blocking read, waited for here; nullopt also when no answer came within 10 s.
    std::optional<FocusedText> readFocusedTextAnswer() {
        auto answer = std::make_shared<std::promise<std::optional<FocusedText>>>();
        auto future = answer->get_future();
        accessibility_->readFocusedText([answer](std::optional<FocusedText> text) { answer->set_value(std::move(text)); });
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the read never answered";
            return std::nullopt;
        }
        return future.get();
    }

    std::unique_ptr<AtspiAccessibility> accessibility_;
};

TEST_F(AccessibilityDesktopTest, ReadsAndReplacesTheSelectionOfAGtkEntry) {
    ZenityDialog dialog({"--entry", "--title=Corvanta entry", "--text=Name", "--entry-text=" + kMixed});
    ASSERT_TRUE(dialog.started());
    auto entry = focusedWithValue(kMixed);
    ASSERT_TRUE(entry) << "the zenity entry never had focus with its text";
    EXPECT_FALSE(entry->isPasswordField());

    // Select the last two characters (the emoji and "x") from the keyboard.
    TestKeyboard keyboard;
    keyboard.tap(XK_End);
    keyboard.chord({XK_Shift_L}, XK_Left);
    keyboard.chord({XK_Shift_L}, XK_Left);
    const AccessibleTextRange selection{4, 3};
    ASSERT_TRUE(testing::waitFor([&] { return entry->selectedRange() == selection; }, 10s))
        << "selection: " << (entry->selectedRange() ? entry->selectedRange()->location : -1);
    EXPECT_EQ(entry->selectedText(), kEmojiX);
    EXPECT_EQ(readFocusedTextAnswer(), (FocusedText{kMixed, selection}));

    // The selection lies inside the entry, which lies inside its window, in screen coordinates.
    const auto frame = entry->frame();
    const auto bounds = entry->boundsForRange(selection);
    const auto caretAtEnd = entry->boundsForRange({7, 0});
    ASSERT_TRUE(frame && bounds && caretAtEnd);
    EXPECT_GT(bounds->width(), 0);
    EXPECT_TRUE(frame->contains(bounds->center())) << "frame and selection do not overlap";
    EXPECT_EQ(caretAtEnd->width(), 0);
    EXPECT_NEAR(caretAtEnd->x(), bounds->right(), 2.0);
    auto window = accessibility_->focusedWindow();
    ASSERT_TRUE(window);
    const auto windowFrame = window->frame();
    ASSERT_TRUE(windowFrame);
    EXPECT_TRUE(windowFrame->contains(*frame));
    EXPECT_GT(window->childCount(), 0);

    ASSERT_TRUE(entry->setSelectedText(kWorld));
    EXPECT_EQ(entry->value(), kReplaced);
    EXPECT_EQ(entry->selectedRange(), (AccessibleTextRange{6, 0}));  // the caret after the new text
    EXPECT_EQ(dialog.accept(10s), kReplaced);  // the entry itself holds the new text
}

TEST_F(AccessibilityDesktopTest, NeverReadsAPasswordField) {
    ZenityDialog dialog({"--password", "--title=Corvanta password"});
    ASSERT_TRUE(dialog.started());
    auto field = focusedWhere([](AccessibleElement& element) { return element.isPasswordField(); });
    ASSERT_TRUE(field) << "no focused password field";
    TestKeyboard keyboard;
    for (unsigned long key : {XK_s, XK_e, XK_c}) keyboard.tap(key);
    EXPECT_EQ(field->value(), std::nullopt);
    EXPECT_EQ(field->selectedText(), std::nullopt);
    EXPECT_EQ(readFocusedTextAnswer(), std::nullopt);
    EXPECT_FALSE(field->setSelectedText("x"));
    EXPECT_EQ(dialog.accept(10s), "sec");  // nothing was written into it
}

TEST_F(AccessibilityDesktopTest, CountsUtf16InAQtLineEdit) {
    QApplication* application = testing::xcbApplication();
    if (application == nullptr) GTEST_SKIP() << "another Qt platform runs in this process; run this test alone";
    QLineEdit edit;
    edit.setWindowTitle("Corvanta line edit");
    edit.setText(QString::fromStdString(kMixed));
    edit.setGeometry(200, 200, 300, 40);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(testing::pumpUntil([&] { return edit.hasFocus(); }, 10s));
    edit.setSelection(4, 3);  // Qt's positions are UTF-16 units too

    struct Reading {
        bool found = false;
        std::optional<AccessibleTextRange> range;
        std::optional<std::string> selectedText;
        bool written = false;
    };
    // The line edit answers from this thread: query from another one.
    const Reading reading = testing::offMainThread([this] {
        Reading result;
        std::shared_ptr<AccessibleElement> field;
        testing::waitFor(
            [&] {
                field = accessibility_->focusedElement();
                return field && field->value() == kMixed;
            },
            20s);
        if (!field || field->value() != kMixed) return result;
        result.found = true;
        result.range = field->selectedRange();
        result.selectedText = field->selectedText();
        result.written = field->setSelectedText(kWorld);
        return result;
    });
    ASSERT_TRUE(reading.found) << "the line edit never had focus over AT-SPI";
    EXPECT_EQ(reading.range, (AccessibleTextRange{4, 3}));
    EXPECT_EQ(reading.selectedText, kEmojiX);
    EXPECT_TRUE(reading.written);
    EXPECT_EQ(edit.text().toStdString(), kReplaced);
}

}  // namespace
}  // namespace corvanta
