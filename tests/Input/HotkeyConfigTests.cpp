#include <gtest/gtest.h>

#include "Platform/HotkeyConfig.h"

namespace corvanta {
namespace {

namespace m = hotkey_modifier;

struct DisplayCase {
    HotkeyConfig hotkey;
    const char* expected;
};

class HotkeyDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HotkeyDisplay, ShowsModifierGlyphsThenKeyName) {
    EXPECT_EQ(GetParam().hotkey.displayString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Chords, HotkeyDisplay,
    ::testing::Values(DisplayCase{{0, 0}, "Not Set"}, DisplayCase{{0, m::control | m::shift}, "⌃⇧"},
                      DisplayCase{{0, m::control | m::option}, "⌃⌥"},
                      DisplayCase{{17, m::command | m::option | m::shift}, "⌥⇧⌘T"},
                      DisplayCase{{43, m::command}, "⌘,"},
                      DisplayCase{{49, m::relevantMask}, "fn⌃⌥⇧⌘Space"},
                      DisplayCase{{50, m::capsLock}, "`"},         // Caps Lock shows nothing
                      DisplayCase{{0, m::capsLock}, "Not Set"},
                      DisplayCase{{76, 0}, "Keypad↩"}, DisplayCase{{200, 0}, "Key200"},
                      DisplayCase{{55, m::command}, "⌘Key55"}));

TEST(HotkeyKeyName, CoversTheLayoutTableAndNamesTheRestByCode) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "A"}, {22, "6"}, {23, "5"}, {36, "↩"}, {42, "\\"}, {48, "⇥"}, {50, "`"}, {51, "⌫"}, {53, "⎋"},
        {57, "⇪"}, {63, "fn"}, {71, "KeypadClear"}, {117, "⌦"}, {123, "←"}, {124, "→"}, {125, "↓"},
        {126, "↑"}, {10, "Key10"}, {52, "Key52"}, {112, "Key112"}, {127, "Key127"}, {65535, "Key65535"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(HotkeyConfig::keyName(code), name) << code;

    int named = 0;
    for (std::uint16_t code = 0; code < 200; ++code) {
        if (HotkeyConfig::keyName(code) != "Key" + std::to_string(code)) ++named;
    }
    EXPECT_EQ(named, 102);
}

TEST(HotkeyConfigEquality, SeesEveryModifierBit) {
    EXPECT_NE((HotkeyConfig{50, m::capsLock}), (HotkeyConfig{50, 0}));
    EXPECT_EQ((HotkeyConfig{50, m::command}), (HotkeyConfig{50, m::command}));
}

TEST(HotkeyConfigJSON, RoundTripsAndRequiresBothMembers) {
    EXPECT_EQ(hotkeyConfigFromJSON(Json::parse(R"({"keyCode": 50, "modifiersRaw": 0})")), (HotkeyConfig{50, 0}));
    EXPECT_EQ(hotkeyConfigFromJSON(Json::parse(R"({"keyCode": 50})")), std::nullopt);
    const HotkeyConfig odd{17, m::capsLock | m::command | 0x100};
    EXPECT_EQ(hotkeyConfigFromJSON(toJSON(odd)), odd);
    EXPECT_EQ(toJSON(odd).dump(), R"({"keyCode":17,"modifiersRaw":1114368})");
}

}  // namespace
}  // namespace corvanta
