#include <gtest/gtest.h>

#include <QImage>
#include <QColor>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Notch/DesktopPetModel.h"
#include "Notch/PetSprites.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A sheet whose every pixel encodes its own coordinates (red = x, green = y), so a cut frame
// tells where it was taken from.
QImage coordinateSheet(int width, int height) {
    QImage sheet(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) sheet.setPixel(x, y, qRgba(x, y, 0, 255));
    return sheet;
}

TEST(RabbitActions, NamesTitlesAndRatesRoundTrip) {
    for (const RabbitAction action : kAllRabbitActions) {
        const std::string_view name = rabbitActionName(action);
        EXPECT_TRUE(name.starts_with("rabbit_")) << name;
        EXPECT_EQ(rabbitActionFromName(name), action) << name;
        EXPECT_GT(rabbitActionFramesPerSecond(action), 0);
    }
    EXPECT_EQ(rabbitActionTitle(RabbitAction::liedown), "Lie Down");
    EXPECT_EQ(rabbitActionFramesPerSecond(RabbitAction::run), 14);
    for (const char* other : {"", "rabbit", "Rabbit_idle", "rabbit_idle ", "idle"})
        EXPECT_EQ(rabbitActionFromName(other), std::nullopt) << other;
}

TEST(SliceSpriteSheet, CutsBandsFromTheBottomAndDropsLeftovers) {
    struct Case {
        int width, height, inset;
        int cellWidth, cellHeight;
        int frame0X, frame0Y;  // top-left pixel of frame 0 (bottom-left cell)
    };
    const Case cases[] = {
        // The bundled layout: 10 × 10 cells of 6 px inside a 2-px margin.
        {64, 64, 2, 6, 6, 2, 64 - 2 - 6},
        // Not a multiple of the grid: (67 − 4) / 10 truncates to 6; the leftover columns on the
        // right and rows at the top are not used.
        {67, 69, 2, 6, 6, 2, 69 - 2 - 6},
        // A negative inset counts as none.
        {60, 60, -5, 6, 6, 0, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " inset " << c.inset);
        const auto frames = sliceSpriteSheet(coordinateSheet(c.width, c.height), {10, 10, c.inset});
        ASSERT_EQ(frames.size(), 100u);
        EXPECT_EQ(frames[0].size(), QSize(c.cellWidth, c.cellHeight));
        EXPECT_EQ(QColor(frames[0].pixel(0, 0)), QColor(c.frame0X, c.frame0Y, 0));
        // Frame 1 is to the right of frame 0; frame 10 starts the band above.
        EXPECT_EQ(QColor(frames[1].pixel(0, 0)), QColor(c.frame0X + c.cellWidth, c.frame0Y, 0));
        EXPECT_EQ(QColor(frames[10].pixel(0, 0)), QColor(c.frame0X, c.frame0Y - c.cellHeight, 0));
        // The last frame is the top-right cell of the used area.
        EXPECT_EQ(QColor(frames[99].pixel(0, 0)),
                  QColor(c.frame0X + 9 * c.cellWidth, c.frame0Y - 9 * c.cellHeight, 0));
    }
}

TEST(SliceSpriteSheet, SkipsCellsOutsideATinySheetInsteadOfPadding) {
    // 3 × 3 px: cells are 1 px (at least one), so only the bands and columns inside remain.
    const auto frames = sliceSpriteSheet(coordinateSheet(3, 3), {10, 10, 0});
    ASSERT_EQ(frames.size(), 9u);
    for (const QImage& frame : frames) EXPECT_EQ(frame.size(), QSize(1, 1));
    EXPECT_EQ(QColor(frames[0].pixel(0, 0)), QColor(0, 2, 0));
    EXPECT_TRUE(sliceSpriteSheet(QImage(), {}).empty());
}

TEST(SpriteSheetCache, BundledSheetsGiveOneHundredCellsOfSixtyFourPixels) {
    SpriteSheetCache cache;
    for (const RabbitAction action : kAllRabbitActions) {
        const auto& frames = cache.frames(action);
        ASSERT_EQ(frames.size(), 100u) << rabbitActionName(action);
        EXPECT_EQ(frames[0].size(), QSize(64, 64));
        // The rabbit is drawn: frame 0 has opaque pixels and transparent corners.
        EXPECT_EQ(qAlpha(frames[0].pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(frames[0].pixel(30, 44)), 255) << rabbitActionName(action);
    }
}

TEST(SpriteSheetCache, CutsEachSheetOnceAndRemembersAMissingOne) {
    int loads = 0;
    SpriteSheetCache cache([&](std::string_view name) {
        ++loads;
        return name == "rabbit_run" ? coordinateSheet(64, 64) : QImage();
    });
    EXPECT_EQ(cache.frames(RabbitAction::run).size(), 100u);
    EXPECT_EQ(cache.frames(RabbitAction::run).size(), 100u);
    EXPECT_TRUE(cache.frames(RabbitAction::sleep).empty());
    EXPECT_TRUE(cache.frames(RabbitAction::sleep).empty());
    EXPECT_EQ(loads, 2);
}

struct SpriteAnimator : testing::Test {
    ManualMainLoop loop;
    SpriteSheetAnimator animator{loop};
    int cycles = 0;
    void SetUp() override { animator.onCycleComplete = [this] { ++cycles; }; }
};

TEST_F(SpriteAnimator, ReportsACycleEveryFramesOverFpsSeconds) {
    animator.configure(4, 8);  // 125 ms a frame, a cycle every 500 ms
    ASSERT_TRUE(animator.isRunning());
    loop.advance(375ms);
    EXPECT_EQ(animator.frameIndex(), 3);
    EXPECT_EQ(cycles, 0);
    loop.advance(125ms);
    EXPECT_EQ(animator.frameIndex(), 0);
    EXPECT_EQ(cycles, 1);
    loop.advance(1000ms);
    EXPECT_EQ(cycles, 3);
}

TEST_F(SpriteAnimator, ConfigureRules) {
    // No frames (a missing sheet): one frame kept, no timer, never a report.
    animator.configure(0, 7);
    EXPECT_EQ(animator.framesCount(), 1);
    EXPECT_FALSE(animator.isRunning());
    animator.tick();
    loop.advance(5s);
    EXPECT_EQ(animator.frameIndex(), 0);
    EXPECT_EQ(cycles, 1);  // a tick of a single frame wraps at once; the timer never ticks it
    cycles = 0;

    // A rate at or below 0.1 becomes 0.1.
    animator.configure(3, 0);
    EXPECT_DOUBLE_EQ(animator.fps(), 0.1);

    // The same count and rate while running keep the index and the timer.
    animator.configure(10, 6);
    loop.advance(501ms);  // 167 ms a frame: three frames
    EXPECT_EQ(animator.frameIndex(), 3);
    animator.configure(10, 6.005);
    EXPECT_EQ(animator.frameIndex(), 3);
    loop.advance(167ms);
    EXPECT_EQ(animator.frameIndex(), 4);

    // A different rate restarts at frame 0.
    animator.configure(10, 12);
    EXPECT_EQ(animator.frameIndex(), 0);

    // Stopping keeps the index; configuring again (same values, no timer) restarts at 0.
    loop.advance(250ms);
    animator.stop();
    EXPECT_EQ(animator.frameIndex(), 3);
    loop.advance(1s);
    EXPECT_EQ(animator.frameIndex(), 3);
    animator.configure(10, 12);
    EXPECT_EQ(animator.frameIndex(), 0);
    EXPECT_TRUE(animator.isRunning());
}

TEST(DesktopPet, OneShotActionsReturnToIdleAndLateReportsAreIgnored) {
    struct Case {
        RabbitAction playing;
        RabbitAction reported;
        RabbitAction after;
    };
    const Case cases[] = {
        {RabbitAction::jump, RabbitAction::jump, RabbitAction::idle},
        {RabbitAction::love, RabbitAction::love, RabbitAction::idle},
        {RabbitAction::surprise, RabbitAction::surprise, RabbitAction::idle},
        {RabbitAction::wave, RabbitAction::wave, RabbitAction::idle},
        {RabbitAction::run, RabbitAction::run, RabbitAction::run},
        {RabbitAction::walk, RabbitAction::walk, RabbitAction::walk},
        {RabbitAction::sleep, RabbitAction::sleep, RabbitAction::sleep},
        // Switched from wave to eat before the wave's cycle ended: its late report changes nothing.
        {RabbitAction::eat, RabbitAction::wave, RabbitAction::eat},
    };
    for (const Case& c : cases) {
        DesktopPetModel model;
        model.action.set(c.playing);
        handleCycleComplete(model, c.reported);
        EXPECT_EQ(model.action.value(), c.after) << rabbitActionName(c.playing);
    }
}

TEST(DesktopPet, RandomActionNeverRepeatsTheCurrentOneAndReachesAllOthers) {
    std::mt19937 random(42);
    for (const RabbitAction current : kAllRabbitActions) {
        std::vector<bool> seen(kAllRabbitActions.size(), false);
        for (int i = 0; i < 400; ++i) {
            const RabbitAction next = randomPetAction(current, random);
            ASSERT_NE(next, current);
            seen[static_cast<std::size_t>(next)] = true;
        }
        for (const RabbitAction other : kAllRabbitActions) {
            if (other != current) {
                EXPECT_TRUE(seen[static_cast<std::size_t>(other)]) << rabbitActionName(other);
            }
        }
    }
}

TEST(DesktopPet, ActionNamesByLanguage) {
    // Every action's English and Chinese name, and the Traditional form the transform gives
    // (characters that have one are converted, the rest stay).
    struct Case {
        RabbitAction action;
        const char* english;
        const char* chinese;
        const char* traditional;
    };
    const Case cases[] = {
        {RabbitAction::idle, "Idle", "待机", "待機"},       {RabbitAction::run, "Run", "奔跑", "奔跑"},
        {RabbitAction::sleep, "Sleep", "睡觉", "睡覺"},     {RabbitAction::eat, "Eat", "吃饭", "吃飯"},
        {RabbitAction::jump, "Jump", "跳跃", "跳躍"},       {RabbitAction::liedown, "Lie Down", "趴下", "趴下"},
        {RabbitAction::love, "Love", "爱心", "愛心"},       {RabbitAction::sit, "Sit", "坐下", "坐下"},
        {RabbitAction::surprise, "Surprise", "惊讶", "驚訝"}, {RabbitAction::walk, "Walk", "散步", "散步"},
        {RabbitAction::wave, "Wave", "挥手", "揮手"},       {RabbitAction::work, "Work", "工作", "工作"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(petActionDisplayName(c.action, AppLanguage::en), c.english);
        EXPECT_EQ(petActionDisplayName(c.action, AppLanguage::zh), c.chinese);
        EXPECT_EQ(petActionDisplayName(c.action, AppLanguage::zhHant), c.traditional);
    }
    EXPECT_EQ(petActionDisplayName(RabbitAction::liedown, AppLanguage::en), "Lie Down");
    EXPECT_EQ(petActionDisplayName(RabbitAction::run, AppLanguage::zh), "奔跑");
    // Traditional Chinese is the transform of the Simplified name.
    EXPECT_EQ(petActionDisplayName(RabbitAction::run, AppLanguage::zhHant), "奔跑");
    EXPECT_EQ(petActionDisplayName(RabbitAction::liedown, AppLanguage::zhHant), "趴下");
    EXPECT_EQ(petActionDisplayName(RabbitAction::work, AppLanguage::zhHant), "工作");
    // Japanese, Korean and Spanish fall back to English without a table entry.
    for (const AppLanguage language : {AppLanguage::ja, AppLanguage::ko, AppLanguage::es})
        EXPECT_EQ(petActionDisplayName(RabbitAction::liedown, language), "Lie Down");
}

}  // namespace
}  // namespace corvanta
