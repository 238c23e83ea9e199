#include "Platform/HotkeyConfig.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvanta {

Json toJSON(const HotkeyConfig& hotkey) {
    return Json{{"keyCode", hotkey.keyCode}, {"modifiersRaw", hotkey.modifiers}};
}

std::optional<HotkeyConfig> hotkeyConfigFromJSON(const Json& value) {
    const std::optional<std::uint16_t> keyCode = getInt<std::uint16_t>(value, "keyCode");
    const std::optional<std::uint64_t> modifiers = getInt<std::uint64_t>(value, "modifiersRaw");
    if (!keyCode || !modifiers) return std::nullopt;
    return HotkeyConfig{*keyCode, *modifiers};
}

namespace {

// Names of the keys of the US (ANSI) layout, indexed by key code; empty entries have no name.
constexpr std::array<std::string_view, 127> keyNames = [] {
    std::array<std::string_view, 127> n{};
    const std::pair<int, std::string_view> named[] = {
        {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"},
        {9, "V"}, {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"},
        {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="}, {25, "9"},
        {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"}, {31, "O"}, {32, "U"}, {33, "["},
        {34, "I"}, {35, "P"}, {36, "\u21A9"}, {37, "L"}, {38, "J"}, {39, "'"}, {40, "K"}, {41, ";"},
        {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"}, {46, "M"}, {47, "."}, {48, "\u21E5"},
        {49, "Space"}, {50, "`"}, {51, "\u232B"}, {53, "\u238B"}, {57, "\u21EA"}, {63, "fn"},
        {64, "F17"}, {65, "Keypad."}, {67, "Keypad*"}, {69, "Keypad+"}, {71, "KeypadClear"},
        {75, "Keypad/"}, {76, "Keypad\u21A9"}, {78, "Keypad-"}, {79, "F18"}, {80, "F19"},
        {81, "Keypad="}, {82, "Keypad0"}, {83, "Keypad1"}, {84, "Keypad2"}, {85, "Keypad3"},
        {86, "Keypad4"}, {87, "Keypad5"}, {88, "Keypad6"}, {89, "Keypad7"}, {90, "F20"},
        {91, "Keypad8"}, {92, "Keypad9"}, {96, "F5"}, {97, "F6"}, {98, "F7"}, {99, "F3"},
        {100, "F8"}, {101, "F9"}, {103, "F11"}, {105, "F13"}, {106, "F16"}, {107, "F14"},
        {109, "F10"}, {111, "F12"}, {113, "F15"}, {114, "Help"}, {115, "Home"}, {116, "PageUp"},
        {117, "\u2326"}, {118, "F4"}, {119, "End"}, {120, "F2"}, {121, "PageDown"}, {122, "F1"},
        {123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"},
    };
    for (const auto& [code, name] : named) n[static_cast<std::size_t>(code)] = name;
    return n;
}();

}  // namespace

std::string HotkeyConfig::keyName(std::uint16_t keyCode) {
    if (keyCode < keyNames.size() && !keyNames[keyCode].empty()) return std::string(keyNames[keyCode]);
    return "Key" + std::to_string(keyCode);
}

std::string HotkeyConfig::displayString() const {
    namespace m = hotkey_modifier;
    static constexpr std::pair<std::uint64_t, std::string_view> glyphs[] = {
        {m::function, "fn"}, {m::control, "\u2303"}, {m::option, "\u2325"}, {m::shift, "\u21E7"},
        {m::command, "\u2318"},
    };
    std::string out;
    for (const auto& [bit, glyph] : glyphs) {
        if ((modifiers & bit) != 0) out += glyph;
    }
    if (keyCode != 0) out += keyName(keyCode);
    return out.empty() ? "Not Set" : out;
}

}  // namespace corvanta
