#include <gtest/gtest.h>

#include "Input/HudStyle.h"
#include "Kit/Views/FloatingPanel.h"

namespace corvanta::hud {
namespace {

// Settings that show the English built-in texts whatever the test machine's language.
AppSettings englishSettings() {
    AppSettings settings;
    settings.followSystemLanguage = false;
    settings.appLanguage = "en";
    return settings;
}

TEST(HudColors, FallBackPerColour) {
    struct Case {
        const char* background;
        const char* text;
        const char* glow;
        QColor expectedBackground, expectedText, expectedGlow;
    };
    const QColor gold(0xF3, 0xC2, 0x6B);
    const QColor ink(0x0E, 0x12, 0x18);
    const Case cases[] = {
        {"#F8FBFFCC", "#0E1218", "#F3C26B", QColor(0xF8, 0xFB, 0xFF, 0xCC), ink, gold},
        // five digits of text colour: black texts, while a valid glow keeps its colour
        {"#F8FBFF", "#0E121", "#F3C26B", QColor(0xF8, 0xFB, 0xFF), Qt::black, gold},
        {"nope", "#0E1218", "bad", Qt::white, ink, ink},
        {"", "", "", Qt::white, Qt::black, Qt::black},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.inputHudBackgroundColorHex = c.background;
        settings.inputHudTextColorHex = c.text;
        settings.inputHudGlowColorHex = c.glow;
        const HudColors colors = hudColors(settings);
        EXPECT_EQ(colors.background.rgba(), c.expectedBackground.rgba()) << c.background;
        EXPECT_EQ(colors.text.rgba(), c.expectedText.rgba()) << c.text;
        EXPECT_EQ(colors.glow.rgba(), c.expectedGlow.rgba()) << c.glow;
    }
}

TEST(HudScale, ClampsToTheSupportedRange) {
    const std::pair<double, double> cases[] = {{0.3, 0.6}, {0.5, 0.6}, {0.6, 0.6}, {0.61, 0.61}, {1.0, 1.0},
                                               {1.6, 1.6}, {1.61, 1.6}, {2.0, 1.6}, {-1.0, 0.6}};
    for (const auto& [stored, used] : cases) EXPECT_DOUBLE_EQ(clampedScale(stored), used) << stored;
}

TEST(HudContent, FollowsTheStateTriggerAndRefinement) {
    using T = InputTrigger;
    struct Case {
        InputState state;
        std::optional<T> trigger;
        bool refining;
        const char* icon;
        const char* title;
        std::optional<std::string> subtitle;
        bool waveform;
        bool burst;
    };
    const Case cases[] = {
        {InputState::idle(), std::nullopt, false, "command", "Ready", std::nullopt, false, false},
        {InputState::listening(), T::text, false, "text.cursor", "Typing...", std::nullopt, false, false},
        {InputState::listeningVoice(), T::voice, false, "waveform", "Listening...", std::nullopt, true, false},
        {InputState::listeningVoice(), T::voiceDictation, false, "waveform", "Listening...", std::nullopt, true, true},
        {InputState::recordingVideo(), T::video, false, "video.fill", "Capturing...", std::nullopt, false, false},
        {InputState::processing(), T::autoReply, false, "bubble.left.and.bubble.right.fill", "Auto Reply",
         "Thinking...", false, false},
        {InputState::processing(), T::video, false, "film.fill", "Thinking...", "Thinking...", false, false},
        {InputState::processing(), T::text, false, "sparkles", "Thinking...", std::nullopt, false, false},
        {InputState::processing(), std::nullopt, false, "sparkles", "Thinking...", std::nullopt, false, false},
        {InputState::completed(), T::text, false, "checkmark", "Done", std::nullopt, false, false},
        {InputState::error("disk full"), T::text, false, "exclamationmark.triangle.fill", "Error", std::nullopt,
         false, false},
        // a refinement shows the working look at rest and names itself everywhere but in voice listening
        {InputState::idle(), T::voiceDictation, true, "sparkles", "Refining...", std::nullopt, false, false},
        {InputState::completed(), T::voiceDictation, true, "sparkles", "Refining...", std::nullopt, false, false},
        {InputState::processing(), T::autoReply, true, "bubble.left.and.bubble.right.fill", "Refining...",
         std::nullopt, false, false},
        {InputState::error("x"), T::voiceDictation, true, "exclamationmark.triangle.fill", "Refining...",
         std::nullopt, false, false},
        {InputState::listeningVoice(), T::voiceDictation, true, "waveform", "Listening...", std::nullopt, true, true},
    };
    const AppSettings settings = englishSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.icon) + " / " + c.title);
        const HudContent content = hudContent(c.state, c.trigger, c.refining, settings);
        EXPECT_EQ(content.iconName, c.icon);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.subtitle, c.subtitle);
        EXPECT_EQ(content.showsWaveform, c.waveform);
        EXPECT_EQ(content.showsStartEffect, c.burst);
    }
}

TEST(HudContent, UsesCustomTextsTrimmedAndTheInterfaceLanguage) {
    AppSettings settings = englishSettings();
    settings.inputHudTextAutoReply = "  Replying  ";
    settings.inputHudTextThinking = "   ";
    HudContent content = hudContent(InputState::processing(), InputTrigger::autoReply, false, settings);
    EXPECT_EQ(content.title, "Replying");
    EXPECT_EQ(content.subtitle, "Thinking...");

    settings.appLanguage = "zh";
    content = hudContent(InputState::completed(), InputTrigger::text, false, settings);
    EXPECT_EQ(content.title, "完成");
}

TEST(HudTranscript, ShownOnlyWhileTheMachineListensToVoice) {
    EXPECT_TRUE(showsTranscript(InputState::listeningVoice(), "hello"));
    EXPECT_TRUE(showsTranscript(InputState::listeningVoice(), "   "));
    EXPECT_FALSE(showsTranscript(InputState::listeningVoice(), ""));
    EXPECT_FALSE(showsTranscript(InputState::processing(), "hello"));
}

TEST(HudCustomSymbol, ByModeTextAndImage) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    struct Case {
        const char* mode;
        const char* text;
        bool hasImage;
        std::optional<HudSymbolContent::Kind> expected;
        const char* expectedText;
    };
    const Case cases[] = {
        {"text", " AB \n", false, HudSymbolContent::Kind::text, "AB"},
        {"text", "   ", true, std::nullopt, ""},
        {"image", "AB", true, HudSymbolContent::Kind::image, ""},
        {"image", "AB", false, std::nullopt, ""},
        {"system", "AB", true, std::nullopt, ""},
        {"Text", "AB", true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.inputHudSymbolMode = c.mode;
        settings.inputHudSymbolText = c.text;
        const auto symbol = customSymbolContent(settings, c.hasImage ? image : QImage());
        ASSERT_EQ(symbol.has_value(), c.expected.has_value()) << c.mode << " " << c.text;
        if (!symbol) continue;
        EXPECT_EQ(symbol->kind, *c.expected);
        if (symbol->kind == HudSymbolContent::Kind::text) {
            EXPECT_EQ(symbol->text.toStdString(), c.expectedText);
        } else {
            EXPECT_EQ(symbol->image.pixelColor(0, 0), QColor(Qt::red));
        }
    }
}

TEST(HudStatusSymbol, OneNamePerStateWithAGlyph) {
    using K = InputState::Kind;
    const std::pair<K, const char*> cases[] = {
        {K::idle, "key.fill"},           {K::listening, "text.cursor"},
        {K::listeningVoice, "waveform"}, {K::recordingVideo, "video.fill"},
        {K::processing, "brain.head.profile"}, {K::completed, "checkmark.circle.fill"},
        {K::error, "exclamationmark.triangle.fill"},
    };
    for (const auto& [kind, name] : cases) {
        EXPECT_EQ(statusSymbolName(kind), name);
        EXPECT_TRUE(hasSymbolGlyph(name)) << name;
    }
}

TEST(HudScreens, FirstFrameContainingThePointerWithMaximumEdgesOutside) {
    const std::vector<QRectF> frames = {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
    EXPECT_EQ(frameIndexContaining({10, 10}, frames), 0u);
    EXPECT_EQ(frameIndexContaining({1920, 10}, frames), 1u);
    EXPECT_EQ(frameIndexContaining({1919.5, 1079.5}, frames), 0u);
    EXPECT_EQ(frameIndexContaining({100, 1080}, frames), std::nullopt);
    EXPECT_EQ(frameIndexContaining({3200, 10}, frames), std::nullopt);
    EXPECT_EQ(frameIndexContaining({-1, 0}, frames), std::nullopt);
}

}  // namespace
}  // namespace corvanta::hud
