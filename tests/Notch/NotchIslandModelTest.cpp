#include <gtest/gtest.h>

#include <vector>

#include "Notch/NotchIslandModel.h"

namespace corvanta {
namespace {

using Mode = NotchIslandMode;

// Every assignment the model makes, as its observers see them (the subscription's first call
// delivers the current value and is not counted).
struct ModeRecorder {
    explicit ModeRecorder(NotchIslandModel& model) {
        subscription = model.mode.subscribe([this](Mode mode) {
            if (first) {
                first = false;
                return;
            }
            seen.push_back(mode);
        });
    }
    bool first = true;
    std::vector<Mode> seen;
    Subscription subscription;
};

TEST(NotchIslandModeTable, HoverAndPinMoveBetweenModesAsTheTableSays) {
    enum class Event { enter, leave, pin };
    struct Case {
        Mode from;
        Event event;
        Mode to;
        bool notified;
    };
    const Case cases[] = {
        {Mode::collapsed, Event::enter, Mode::expandedHover, true},
        {Mode::collapsed, Event::leave, Mode::collapsed, true},  // assigned again
        {Mode::collapsed, Event::pin, Mode::expandedPinned, true},
        {Mode::expandedHover, Event::enter, Mode::expandedHover, true},
        {Mode::expandedHover, Event::leave, Mode::collapsed, true},
        {Mode::expandedHover, Event::pin, Mode::expandedPinned, true},
        // A pinned island ignores the pointer and notifies nobody; unpinning collapses.
        {Mode::expandedPinned, Event::enter, Mode::expandedPinned, false},
        {Mode::expandedPinned, Event::leave, Mode::expandedPinned, false},
        {Mode::expandedPinned, Event::pin, Mode::collapsed, true},
    };
    for (const Case& c : cases) {
        NotchIslandModel model;
        model.mode.set(c.from);
        ModeRecorder recorder(model);
        switch (c.event) {
            case Event::enter: model.setHovering(true); break;
            case Event::leave: model.setHovering(false); break;
            case Event::pin: model.togglePin(); break;
        }
        EXPECT_EQ(model.mode.value(), c.to) << rawValue(c.from) << " event " << static_cast<int>(c.event);
        EXPECT_EQ(recorder.seen.size(), c.notified ? 1u : 0u) << rawValue(c.from) << " event " << static_cast<int>(c.event);
    }
}

TEST(NotchIslandModeTable, UnpinningUnderThePointerCollapsesUntilThePointerEntersAgain) {
    NotchIslandModel model;
    model.setHovering(true);
    model.togglePin();
    model.togglePin();
    EXPECT_EQ(model.mode.value(), Mode::collapsed);
    model.setHovering(true);
    EXPECT_EQ(model.mode.value(), Mode::expandedHover);
}

TEST(NotchIslandModeTable, RawValuesRoundTripAndUnknownTextsGiveNothing) {
    for (const Mode mode : {Mode::collapsed, Mode::expandedHover, Mode::expandedPinned})
        EXPECT_EQ(notchIslandModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(notchIslandModeFromRawValue("Collapsed"), std::nullopt);
    EXPECT_EQ(notchIslandModeFromRawValue(""), std::nullopt);
}

void expectRect(const QRectF& actual, const QRectF& expected, const char* label) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << label;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << label;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << label;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << label;
}

TEST(NotchLayout, FramesHangFromTheTopOfTheScreenInQtCoordinates) {
    const NotchLayoutEngine engine;
    struct Case {
        const char* label;
        QRectF screen;
        Mode mode;
        QSizeF stored;
        QRectF expected;
    };
    const QRectF laptop(0, 0, 1512, 982);
    const Case cases[] = {
        {"collapsed", laptop, Mode::collapsed, QSizeF(800, 500), {668.5, 0, 175, 32}},
        {"expanded default", laptop, Mode::expandedHover, QSizeF(0, 0), {486, 0, 540, 320}},
        {"pinned shares the expanded frame", laptop, Mode::expandedPinned, QSizeF(0, 0), {486, 0, 540, 320}},
        {"narrow screen default, not clamped", {0, 0, 500, 800}, Mode::expandedHover, QSizeF(0, 0), {50, 0, 400, 320}},
        {"stored size below the minimum height", laptop, Mode::expandedHover, QSizeF(1000, 100), {256, 0, 1000, 220}},
        {"stored size above the maximum", laptop, Mode::expandedHover, QSizeF(2000, 900), {10, 0, 1492, 834.7}},
        {"a stored width without height is ignored", laptop, Mode::expandedHover, QSizeF(700, 0), {486, 0, 540, 320}},
        {"a stored height without width is ignored", laptop, Mode::expandedHover, QSizeF(0, 700), {486, 0, 540, 320}},
        {"screen narrower than the minimum: right bound wins", {0, 0, 400, 800}, Mode::expandedHover, QSizeF(500, 300),
         {-30, 0, 420, 300}},
        {"secondary screen left of the primary", {-1920, 0, 1920, 1080}, Mode::expandedHover, QSizeF(0, 0),
         {-1230, 0, 540, 320}},
        {"screen below another: its own top", {0, 1080, 1920, 1200}, Mode::collapsed, QSizeF(0, 0),
         {872.5, 1080, 175, 32}},
        {"negative origin on both axes", {-800, -600, 800, 600}, Mode::expandedPinned, QSizeF(600, 300),
         {-700, -600, 600, 300}},
    };
    for (const Case& c : cases) expectRect(engine.notchFrame(c.mode, c.screen, c.stored), c.expected, c.label);
}

TEST(NotchLayout, ClampAppliesTheMinimumFirstAndTheMaximumLast) {
    const NotchLayoutEngine engine;
    struct Case {
        QRectF screen;
        QSizeF requested;
        QSizeF expected;
    };
    const Case cases[] = {
        {{0, 0, 1512, 982}, {100, 100}, {420, 220}},
        {{0, 0, 1512, 982}, {600, 400}, {600, 400}},
        {{0, 0, 1512, 982}, {-500, -40}, {420, 220}},
        {{0, 0, 1512, 982}, {5000, 5000}, {1492, 834.7}},
        // A screen too small for the minimum keeps the minimum.
        {{0, 0, 300, 200}, {100, 100}, {420, 220}},
        {{0, 0, 300, 200}, {900, 900}, {420, 220}},
    };
    for (const Case& c : cases) {
        const QSizeF clamped = engine.clampExpandedSize(c.requested, c.screen);
        EXPECT_NEAR(clamped.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(clamped.height(), c.expected.height(), 1e-9);
    }
}

}  // namespace
}  // namespace corvanta
