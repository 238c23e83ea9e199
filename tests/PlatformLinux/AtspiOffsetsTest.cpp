#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "Platform/Linux/AtspiOffsets.h"
#include "Platform/Linux/DBusInputMethod.h"

namespace corvanta {
namespace {

using atspi::InsertLength;
using atspi::OffsetConvention;
using atspi::OffsetUnit;

// "ab你好😀x": the emoji is one code point and two UTF-16 units.
const std::string kMixed = "ab\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80x";

TEST(AtspiOffsetsTest, TheConventionFollowsTheCountAndElseTheToolkit) {
    struct Case {
        const char* toolkit;
        std::string text;
        std::int64_t count;
        OffsetConvention expected;
    };
    const Case cases[] = {
        // The count decides when the text has characters above U+FFFF.
        {"GTK", kMixed, 6, {OffsetUnit::codePoints, InsertLength::bytes}},
        {"Qt", kMixed, 7, {OffsetUnit::utf16, InsertLength::utf16}},
        {"Qt", kMixed, 6, {OffsetUnit::codePoints, InsertLength::utf16}},
        {"", kMixed, 7, {OffsetUnit::utf16, InsertLength::utf16}},
        {"Gecko", kMixed, 6, {OffsetUnit::codePoints, InsertLength::codePoints}},
        // Otherwise the toolkit does.
        {"Qt", "ab\xE4\xBD\xA0", 3, {OffsetUnit::utf16, InsertLength::utf16}},
        {"gtk", "ab\xE4\xBD\xA0", 3, {OffsetUnit::codePoints, InsertLength::bytes}},
        {"", "", 0, {OffsetUnit::codePoints, InsertLength::codePoints}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.toolkit) + " " + std::to_string(c.count));
        EXPECT_EQ(atspi::conventionFor(c.toolkit, c.text, c.count), c.expected);
    }
}

TEST(AtspiOffsetsTest, ConvertsCodePointOffsetsToUtf16AndBack) {
    struct Case {
        std::int64_t codePoints;
        std::int64_t utf16;
    };
    // a b 你 好 😀 x  → code point offsets 0..6, UTF-16 offsets 0,1,2,3,4,6,7
    const Case cases[] = {{0, 0}, {2, 2}, {4, 4}, {5, 6}, {6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoints);
        EXPECT_EQ(atspi::toUtf16(kMixed, c.codePoints, OffsetUnit::codePoints), c.utf16);
        EXPECT_EQ(atspi::fromUtf16(kMixed, c.utf16, OffsetUnit::codePoints), c.codePoints);
        EXPECT_EQ(atspi::toUtf16(kMixed, c.utf16, OffsetUnit::utf16), c.utf16);
        EXPECT_EQ(atspi::fromUtf16(kMixed, c.utf16, OffsetUnit::utf16), c.utf16);
    }
    // Out of range values are clamped; an offset inside the surrogate pair moves to its start.
    EXPECT_EQ(atspi::toUtf16(kMixed, -3, OffsetUnit::codePoints), 0);
    EXPECT_EQ(atspi::toUtf16(kMixed, 99, OffsetUnit::codePoints), 7);
    EXPECT_EQ(atspi::toUtf16(kMixed, 99, OffsetUnit::utf16), 7);
    EXPECT_EQ(atspi::fromUtf16(kMixed, 5, OffsetUnit::codePoints), 4);
    EXPECT_EQ(atspi::fromUtf16(kMixed, 5, OffsetUnit::utf16), 4);
    EXPECT_EQ(atspi::fromUtf16(kMixed, 99, OffsetUnit::codePoints), 6);
}

TEST(AtspiOffsetsTest, InsertLengthCountsInTheApplicationsUnit) {
    const std::string inserted = "\xE4\xB8\x96\xF0\x9F\x98\x80";  // 世😀
    EXPECT_EQ(atspi::insertLength(inserted, InsertLength::bytes), 7);
    EXPECT_EQ(atspi::insertLength(inserted, InsertLength::utf16), 3);
    EXPECT_EQ(atspi::insertLength(inserted, InsertLength::codePoints), 2);
}

TEST(DBusInputMethodTest, EnginesThatAreNotPlainLayoutsAreInputMethods) {
    using Type = KeyboardInputSource::Type;
    struct Case {
        const char* engine;
        Type type;
    };
    const Case cases[] = {
        {"", Type::keyboardLayout},          {"xkb:us::eng", Type::keyboardLayout},
        {"keyboard-de", Type::keyboardLayout}, {"pinyin", Type::inputMethodWithoutModes},
        {"anthy", Type::inputMethodWithoutModes}, {"mozc-jp", Type::inputMethodWithoutModes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        const KeyboardInputSource source = DBusInputMethod::sourceForEngine(c.engine);
        EXPECT_EQ(source.type, c.type);
        EXPECT_EQ(source.asciiCapable, c.type == Type::keyboardLayout ? std::nullopt : std::optional<bool>(false));
    }
}

TEST(DBusInputMethodTest, ReadsTheIBusAddressOnlyWhileItsDaemonRuns) {
    const std::string self = std::to_string(getpid());
    EXPECT_EQ(DBusInputMethod::ibusAddressFromFile("# comment\nIBUS_ADDRESS=unix:abstract=/tmp/x,guid=1\n"
                                                   "IBUS_DAEMON_PID=" + self + "\n"),
              "unix:abstract=/tmp/x,guid=1");
    EXPECT_EQ(DBusInputMethod::ibusAddressFromFile("IBUS_ADDRESS=unix:path=/x\nIBUS_DAEMON_PID=999999999\n"),
              std::nullopt);  // no such process
    EXPECT_EQ(DBusInputMethod::ibusAddressFromFile("IBUS_DAEMON_PID=" + self + "\n"), std::nullopt);
    EXPECT_EQ(DBusInputMethod::ibusAddressFromFile(""), std::nullopt);
}

}  // namespace
}  // namespace corvanta
