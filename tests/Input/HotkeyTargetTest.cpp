#include <gtest/gtest.h>

#include "Input/HotkeyTarget.h"

namespace corvanta {
namespace {

TEST(HotkeyTargets, RawValuesRoundTripExactly) {
    const char* expected[] = {"open_dashboard", "text_input",  "text_selection_toggle", "voice_input",
                              "voice_dictation", "auto_reply", "immersive",             "immersive_screenshot",
                              "cancel",          "toggle_all_hotkeys"};
    ASSERT_EQ(std::size(expected), kAllHotkeyTargets.size());
    for (std::size_t i = 0; i < kAllHotkeyTargets.size(); ++i) {
        EXPECT_EQ(rawValue(kAllHotkeyTargets[i]), expected[i]);
        EXPECT_EQ(hotkeyTargetFromRawValue(expected[i]), kAllHotkeyTargets[i]);
    }
    for (const char* refused : {"Cancel", "open-dashboard", "", " cancel", "cancel ", "TEXT_INPUT", "immersive_"})
        EXPECT_EQ(hotkeyTargetFromRawValue(refused), std::nullopt) << refused;
}

TEST(HotkeyTargets, OnlyTheRowOfTheHighlightedTargetIsHighlighted) {
    for (HotkeyTarget row : kAllHotkeyTargets) {
        EXPECT_FALSE(isHighlightedRow(std::nullopt, row));
        for (HotkeyTarget highlighted : kAllHotkeyTargets)
            EXPECT_EQ(isHighlightedRow(highlighted, row), highlighted == row);
    }
}

}  // namespace
}  // namespace corvanta
