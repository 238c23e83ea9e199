#include <gtest/gtest.h>

#include "Foundation/Text.h"
#include "Input/TextInputCapture.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta::text_input {
namespace {

AccessibilityTextSnapshot snap(std::string value, std::optional<AccessibleTextRange> range = std::nullopt) {
    return {std::move(value), range};
}
AccessibleTextRange caretAt(std::int64_t location) { return {location, 0}; }

TEST(DiffInsertedText, FindsTheNewCharactersBetweenPrefixAndSuffix) {
    struct Case {
        const char* before;
        const char* after;
        std::optional<InsertedText> expected;
    };
    const Case cases[] = {
        {"Hello", "Hello world", InsertedText{" world", 0}},
        {"Hello world", "Hello big world", InsertedText{"big ", 0}},
        {"Hello world", "Hello there", InsertedText{"there", 5}},   // typed over a selected word
        {"aaa", "aaaa", InsertedText{"a", 0}},                       // placed after the longest prefix
        {"abc", "ab", InsertedText{"", 1}},                          // deletion only
        {"你好", "你们好", InsertedText{"们", 0}},
        {"a👍🏽b", "a👍🏽👋b", InsertedText{"👋", 0}},                  // emoji with skin tone counts once
        {"e\u0301x", "e\u0301yx", InsertedText{"y", 0}},            // combining mark stays with its letter
        {"", "", InsertedText{"", 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(diffInsertedText(c.before, c.after, 100), c.expected) << c.after;
}

TEST(DiffInsertedText, RefusesTextsOverTheLimitInCharacters) {
    EXPECT_EQ(diffInsertedText("你好", "你们好", 3), (InsertedText{"们", 0}));
    EXPECT_EQ(diffInsertedText("你好", "你们好", 2), std::nullopt);
    EXPECT_EQ(diffInsertedText(std::string(5, 'a'), "b", 4), std::nullopt);
}

TEST(TextWindow, CentresOnTheCaretInUtf16Units) {
    struct Case {
        std::string text;
        std::optional<AccessibleTextRange> range;
        std::int64_t radius;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"abcdefgh", std::nullopt, 3, "fgh"},                 // no range: window before the end
        {"abcdefgh", AccessibleTextRange{2, 2}, 2, "cdef"},   // centre is the selection's end
        {"abcdefgh", AccessibleTextRange{50, 0}, 2, "gh"},    // clamped to the end
        {"abcdefgh", AccessibleTextRange{3, -4}, 1, "cd"},    // negative length counts as 0
        {"abcdefgh", AccessibleTextRange{0, 0}, 0, std::nullopt},
        {"", std::nullopt, 5, std::nullopt},
        {"a😀b", AccessibleTextRange{3, 0}, 1, "😀b"},       // widened, never splits a surrogate pair
    };
    for (const Case& c : cases) EXPECT_EQ(textWindow(c.text, c.range, c.radius), c.expected) << c.text;
}

TEST(TypedText, HelloWorldExample) {
    const auto initial = snap("Hello", caretAt(5));
    const auto current = snap("Hello world", caretAt(11));
    EXPECT_EQ(typedTextFromSnapshots(initial, current), " world");
    EXPECT_EQ(resolveTypedInput(current, std::nullopt, initial), (TypedInput{" world", 6, false}));
}

TEST(TypedText, FallsBackToSelectionThenWholeField) {
    const auto initial = snap("Fix this please", caretAt(15));
    const auto selecting = snap("Fix this please", AccessibleTextRange{4, 4});
    EXPECT_EQ(typedTextFromSnapshots(initial, selecting), "this");
    EXPECT_EQ(typedTextFromSnapshots(initial, snap("Fix this please")), "Fix this please");
    EXPECT_EQ(typedTextFromSnapshots(snap("  "), snap("   ")), std::nullopt);
    EXPECT_EQ(typedTextFromSnapshots(initial, std::nullopt), std::nullopt);
    // A selection range beyond the text is no selection.
    EXPECT_EQ(typedTextFromSnapshots(std::nullopt, snap("ab", AccessibleTextRange{1, 5})), "ab");

    EXPECT_EQ(resolveTypedInput(selecting, std::nullopt, initial), (TypedInput{"this", 0, true}));
    EXPECT_EQ(resolveTypedInput(selecting, std::string("  given "), initial), (TypedInput{"given", 0, true}));
    EXPECT_EQ(resolveTypedInput(snap("Fix this please"), std::nullopt, initial), std::nullopt);
}

TEST(TypedText, LongFieldsAreComparedInWindowsAroundTheCarets) {
    const std::string head(12000, 'x');
    const std::string tail(13000, 'y');
    const auto initial = snap(head + tail, caretAt(12000));
    const auto current = snap(head + "写一首诗" + tail, caretAt(12004));
    EXPECT_EQ(typedTextFromSnapshots(initial, current), "写一首诗");
    EXPECT_EQ(resolveTypedInput(current, std::nullopt, initial), (TypedInput{"写一首诗", 4, false}));
}

TEST(ReplacementStrategyChoice, SelectionElseCount) {
    using M = ReplacementStrategy::Method;
    const auto withSelection = replacementStrategy("写诗", std::string("old"), 9, true);
    EXPECT_EQ(withSelection.method, M::replaceSelection);
    EXPECT_EQ(withSelection.deleteCharCount, std::nullopt);
    const auto whole = replacementStrategy("写诗👍🏽", std::string(), 9, true);
    EXPECT_EQ(whole.method, M::deleteChars);
    EXPECT_EQ(whole.deleteCharCount, 3);
    EXPECT_EQ(replacementStrategy("abc", std::nullopt, 9, false).deleteCharCount, 9);
}

TEST(KeystrokeBuffer, FollowsPlainTypingAndBackspacing) {
    namespace m = hotkey_modifier;
    std::string buffer;
    const auto press = [&](KeyCode key, std::string chars = {}, std::uint64_t mods = 0) {
        applyKeystroke(buffer, {GlobalInputEvent::Type::keyDown, key, mods, std::move(chars)});
    };
    press(51);  // backspace on an empty buffer
    EXPECT_EQ(buffer, "");
    press(0, "a");
    press(11, "b");
    press(117);
    EXPECT_EQ(buffer, "a");
    press(0, "😀");
    press(51);
    EXPECT_EQ(buffer, "a");
    press(36);
    press(76);
    press(48);
    press(123, "\uF702");           // left arrow
    press(122, "\uF704");           // F1
    press(8, "c", m::command);      // Command-C
    press(8, "\x03", m::control);   // Control-C
    press(14, "é", m::option);      // Option adds accented letters
    press(35, "\x1B");              // a control character
    EXPECT_EQ(buffer, "a\n\n\té");
}

TEST(LearnableInput, BlankNeverPlainASCIIOnlyWhenRequired) {
    EXPECT_TRUE(isPlainASCII(""));
    EXPECT_FALSE(isPlainASCII("héllo"));
    EXPECT_FALSE(isLearnableInput("   \n", false));
    EXPECT_FALSE(isLearnableInput("write a poem", true));
    EXPECT_TRUE(isLearnableInput("write a poem", false));
    EXPECT_TRUE(isLearnableInput("写一首诗", true));
}

}  // namespace
}  // namespace corvanta::text_input
