#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>

#include <string>

#include "Input/Views/InputHudPreviewBar.h"
#include "Input/Views/InputHudView.h"
#include "Kit/Views/GlassSurfaces.h"
#include "InputViews/ViewTestSupport.h"

namespace corvanta::testing {
namespace {

// The HUD card in a 384 × 70 window (86 while listening to voice), at a fixed time.
class InputHudViewTest : public HudTest {
protected:
    InputHudViewTest() {
        view.setClock([this] { return seconds; });
        view.resize(384, 70);
    }

    double seconds = 1000;
    InputHudView view{model, storage};
};

TEST_F(InputHudViewTest, RendersEveryState) {
    using T = InputTrigger;
    struct Case {
        const char* name;
        InputState state;
        std::optional<T> trigger;
        bool refining;
        std::string transcript;
        const char* title;
    };
    const Case cases[] = {
        {"idle", InputState::idle(), std::nullopt, false, "", "Ready"},
        {"listening", InputState::listening(), T::text, false, "", "Typing..."},
        {"listening-voice", InputState::listeningVoice(), T::voice, false, "turn the lights down please", "Listening..."},
        {"dictation", InputState::listeningVoice(), T::voiceDictation, false, "", "Listening..."},
        {"recording-video", InputState::recordingVideo(), T::video, false, "", "Capturing..."},
        {"processing", InputState::processing(), T::text, false, "", "Thinking..."},
        {"processing-auto-reply", InputState::processing(), T::autoReply, false, "", "Auto Reply"},
        {"processing-video", InputState::processing(), T::video, false, "", "Thinking..."},
        {"completed", InputState::completed(), T::text, false, "", "Done"},
        {"error", InputState::error("secret message"), T::text, false, "", "Error"},
        {"refining", InputState::idle(), T::voiceDictation, true, "", "Refining..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->refining.set(c.refining);
        model->transcript.set(c.transcript);
        model->enter(c.state, c.trigger);
        view.resize(384, c.state.kind == InputState::Kind::listeningVoice ? 86 : 70);
        seconds += 0.3;  // mid-animation
        EXPECT_EQ(view.cardLook().title.toStdString(), c.title);

        const QImage shot = saveScreenshot(view, std::string("input-hud-") + c.name);
        const QRectF card = view.cardFrame();
        // Inside the card, right of the texts: the translucent card fill.
        const QPoint inside(static_cast<int>(card.right() - 30), static_cast<int>(card.center().y()));
        EXPECT_GT(qAlpha(shot.pixel(inside)), 150);
        // The window's corners stay clear: the card is centred with room for its shadow.
        EXPECT_LT(qAlpha(shot.pixel(1, 1)), 40);
    }
}

TEST_F(InputHudViewTest, CardIsCentredAndScaledByTheClampedScale) {
    struct Case {
        double scale;
        double used;
    };
    const Case cases[] = {{1.0, 1.0}, {0.3, 0.6}, {2.0, 1.6}, {1.2, 1.2}};
    const double height = hud::hudCardHeight(view.cardLook());
    EXPECT_EQ(height, 50) << "orb row of 38 pt with 6 pt above and below";
    for (const Case& c : cases) {
        setSettings([&](AppSettings& s) { s.inputHudScale = c.scale; });
        view.resize(static_cast<int>(384 * c.used), static_cast<int>(70 * c.used));
        const QRectF card = view.cardFrame();
        EXPECT_DOUBLE_EQ(card.width(), 384 * c.used) << c.scale;
        EXPECT_DOUBLE_EQ(card.height(), 50 * c.used) << c.scale;
        EXPECT_NEAR(card.center().x(), view.width() / 2.0, 1e-9);
        EXPECT_NEAR(card.center().y(), view.height() / 2.0, 1e-9);
    }
    setSettings([](AppSettings& s) { s.inputHudScale = 0.3; });
    view.resize(231, 42);
    saveScreenshot(view, "input-hud-scale-0.3");
}

TEST_F(InputHudViewTest, TheCardsShadowIsTheKitsCachedSpriteFallingBelowTheCard) {
    model->enter(InputState::processing(), InputTrigger::text);
    ShadowCache::shared().clear();
    const std::size_t before = ShadowCache::shared().builds();
    QImage shot;
    for (int frame = 0; frame < 30; ++frame) {
        seconds += 0.05;  // the orb turns and the border pulses; the shadow stays one sprite
        shot = view.grab().toImage();
    }
    EXPECT_EQ(ShadowCache::shared().builds() - before, 1u);
    EXPECT_EQ(view.cardLook().shadow.radius, 10);
    // Below the card, in the window's room, the shadow darkens the ground; above it, it is fainter.
    const QRectF card = view.cardFrame();
    const int x = static_cast<int>(card.center().x());
    const int below = qAlpha(shot.pixel(x, static_cast<int>(card.bottom()) + 2));
    const int above = qAlpha(shot.pixel(x, static_cast<int>(card.top()) - 3));
    EXPECT_GT(below, 30);
    EXPECT_GT(below, above + 20);
}

TEST_F(InputHudViewTest, TranscriptTakesAtMostTwoLinesWithinTheCardWidth) {
    const std::string longText(400, 'w');
    model->transcript.set(longText);
    model->enter(InputState::listeningVoice(), InputTrigger::voice);
    view.resize(384, 86);
    const hud::HudCardLook look = view.cardLook();
    ASSERT_TRUE(look.transcript.has_value());
    const QStringList lines = hud::transcriptLines(*look.transcript);
    ASSERT_EQ(lines.size(), 2);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    for (const QString& line : lines) EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 200.5);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    EXPECT_EQ(view.cardFrame().width(), 384);
    EXPECT_LE(view.cardFrame().height(), 86);
    saveScreenshot(view, "input-hud-long-transcript");

    // Only the machine's own voice listening shows it, not a refinement's working look.
    model->enter(InputState::processing(), InputTrigger::voice);
    EXPECT_FALSE(view.cardLook().transcript.has_value());
}

TEST_F(InputHudViewTest, ColoursFallBackAndDriveTextOrbAndBorder) {
    setSettings([](AppSettings& s) {
        s.inputHudTextColorHex = "#12345";
        s.inputHudGlowColorHex = "#FF0000";
        s.inputHudBackgroundColorHex = "#00000";
    });
    const hud::HudCardLook look = view.cardLook();
    EXPECT_EQ(look.text, QColor(Qt::black));
    EXPECT_EQ(look.orb.accent, QColor(Qt::black));
    EXPECT_EQ(look.background.border, QColor(Qt::black));
    EXPECT_EQ(look.background.background, QColor(Qt::white));
    EXPECT_EQ(look.background.glow, QColor(Qt::red));
}

TEST_F(InputHudViewTest, CustomTextSymbolEverywhereButVoiceListening) {
    setSettings([](AppSettings& s) {
        s.inputHudSymbolMode = "text";
        s.inputHudSymbolText = " AB ";
    });
    model->enter(InputState::processing(), InputTrigger::text);
    hud::HudCardLook look = view.cardLook();
    ASSERT_TRUE(look.orb.customSymbol.has_value());
    EXPECT_EQ(look.orb.customSymbol->text, QStringLiteral("AB"));
    EXPECT_FALSE(look.orb.showsWaveform);
    saveScreenshot(view, "input-hud-custom-text-symbol");

    model->enter(InputState::listeningVoice(), InputTrigger::voice);
    EXPECT_TRUE(view.cardLook().orb.showsWaveform);
}

TEST_F(InputHudViewTest, ImagesFollowTheirStoredPaths) {
    ASSERT_TRUE(storage->saveInputHudBackgroundImage(pngBytes(Qt::blue)).has_value());
    ASSERT_TRUE(storage->saveInputHudSymbolImage(pngBytes(Qt::red), "png").has_value());
    setSettings([](AppSettings& s) { s.inputHudSymbolMode = "image"; });
    hud::HudCardLook look = view.cardLook();
    ASSERT_FALSE(look.background.backgroundImage.isNull());
    EXPECT_EQ(look.background.backgroundImage.pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_TRUE(look.orb.customSymbol.has_value());
    EXPECT_EQ(look.orb.customSymbol->image.pixelColor(0, 0), QColor(Qt::red));
    saveScreenshot(view, "input-hud-images");

    storage->removeInputHudBackgroundImage();
    storage->removeInputHudSymbolImage();
    look = view.cardLook();
    EXPECT_TRUE(look.background.backgroundImage.isNull());
    EXPECT_FALSE(look.orb.customSymbol.has_value()) << "image mode without an image shows the state icon";
}

TEST_F(InputHudViewTest, MotionFollowsTheDisplayedState) {
    struct Case {
        InputState state;
        bool refining;
        bool pulsing;
        double period;
    };
    const Case cases[] = {
        {InputState::listening(), false, true, 3.2},  {InputState::listeningVoice(), false, true, 3.2},
        {InputState::recordingVideo(), false, true, 3.2}, {InputState::processing(), false, true, 1.6},
        {InputState::completed(), false, false, 0},   {InputState::idle(), true, true, 1.6},
        {InputState::completed(), true, true, 1.6},   {InputState::error("x"), false, false, 0},
    };
    for (const Case& c : cases) {
        model->refining.set(c.refining);
        model->enter(c.state, InputTrigger::text);
        EXPECT_EQ(view.orbMotion().isPulsing(), c.pulsing) << static_cast<int>(c.state.kind);
        EXPECT_DOUBLE_EQ(view.orbMotion().period(), c.period) << static_cast<int>(c.state.kind);
    }
    model->refining.set(false);
    model->enter(InputState::processing(), InputTrigger::text);
    seconds += 0.4;
    EXPECT_NEAR(view.cardLook().orb.rotation, 90, 1e-6) << "one turn per 1.6 s";
}

TEST_F(InputHudViewTest, StartBurstPlaysOnlyForDictation) {
    model->enter(InputState::listeningVoice(), InputTrigger::voice);
    EXPECT_EQ(view.startBurstCount(), 0);
    EXPECT_FALSE(view.cardLook().orb.burstElapsed.has_value());

    model->enter(InputState::idle());
    model->enter(InputState::listeningVoice(), InputTrigger::voiceDictation);
    const int afterEntering = view.startBurstCount();
    EXPECT_GE(afterEntering, 1);
    seconds += 0.2;
    ASSERT_TRUE(view.cardLook().orb.burstElapsed.has_value());
    EXPECT_NEAR(*view.cardLook().orb.burstElapsed, 0.2, 1e-9);
    view.resize(384, 86);
    saveScreenshot(view, "input-hud-dictation-burst");
}

// The settings preview: the typing look at any width.
class InputHudPreviewBarTest : public HudTest {
protected:
    InputHudPreviewBarTest() {
        bar.setClock([] { return 500.0; });
        bar.resize(520, 50);
    }
    InputHudPreviewBar bar{storage};
};

TEST_F(InputHudPreviewBarTest, ShowsTypingAndPreviewTextsInTheLiveSettings) {
    hud::HudCardLook look = bar.cardLook();
    EXPECT_EQ(look.title, QStringLiteral("Typing..."));
    EXPECT_EQ(look.subtitle, QStringLiteral("Preview"));
    EXPECT_EQ(look.orb.iconName, "text.cursor");
    EXPECT_TRUE(look.shadow.radius == 8 && look.shadow.offset == QPointF(0, 5));
    saveScreenshot(bar, "input-hud-preview-bar");

    setSettings([](AppSettings& s) {
        s.inputHudTextTyping = "Writing";
        s.inputHudSymbolMode = "text";
        s.inputHudSymbolText = "Hi";
        s.inputHudTextColorHex = "#AA0000";
    });
    look = bar.cardLook();
    EXPECT_EQ(look.title, QStringLiteral("Writing"));
    ASSERT_TRUE(look.orb.customSymbol.has_value());
    EXPECT_EQ(look.orb.customSymbol->text, QStringLiteral("Hi"));
    EXPECT_EQ(look.orb.accent, QColor(0xAA, 0, 0));
    saveScreenshot(bar, "input-hud-preview-bar-custom");
}

TEST_F(InputHudPreviewBarTest, TakesItsHostsWidthAndScalesAboutTheCentre) {
    const std::pair<double, double> cases[] = {{1.0, 1.0}, {1.6, 1.6}, {0.5, 0.6}};
    for (const auto& [scale, used] : cases) {
        setSettings([scale](AppSettings& s) { s.inputHudScale = scale; });
        const QRectF card = bar.cardFrame();
        EXPECT_DOUBLE_EQ(card.width(), 520 * used) << scale;
        EXPECT_DOUBLE_EQ(card.height(), 50 * used) << scale;
        EXPECT_DOUBLE_EQ(card.center().x(), 260);
    }
}

}  // namespace
}  // namespace corvanta::testing
