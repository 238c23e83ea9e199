#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <array>

#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/SettingCards.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::closeTo;
using testing::saveScreenshot;

class SettingCardsView : public testing::SurfaceViewTest {};

CardTexts texts(const QString& title, std::optional<QString> subtitle = std::nullopt) {
    CardTexts result;
    result.title = title;
    result.subtitle = std::move(subtitle);
    return result;
}

TEST_F(SettingCardsView, ToggleCardIsHighlightedOnlyWhileOn) {
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        useLook(style);
        SettingCardToggle card(false, texts("Launch at login", QString("Start the assistant when you sign in")),
                               "power", QColor(90, 160, 250));
        card.resize(460, card.sizeHint().height());
        card.show();
        QApplication::processEvents();
        QSignalSpy toggled(&card, &SettingCardToggle::toggled);
        const QImage off = saveScreenshot(card, std::string("setting_toggle_off_") + std::string(rawValue(style)));
        EXPECT_FALSE(card.isHighlighted());

        DashboardSwitch* control = card.control();
        // The switch's track sits 10 px in from the card's trailing edge (its ring's room beyond
        // it), centred, clear of the texts.
        EXPECT_NEAR(control->geometry().right() + 1 - DashboardSwitch::kRingRoom, card.surfaceRect().right() - 10, 1);
        EXPECT_NEAR(control->geometry().center().y(), card.surfaceRect().center().y(), 1);
        EXPECT_LE(card.titleLabel()->geometry().right(), control->geometry().left());

        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        ASSERT_EQ(toggled.count(), 1);
        EXPECT_TRUE(toggled.at(0).at(0).toBool());
        EXPECT_TRUE(card.isHighlighted());
        const QImage on = saveScreenshot(card, std::string("setting_toggle_on_") + std::string(rawValue(style)));
        // The accent wash shows near the top-leading corner of the card.
        const QPoint probe = (card.surfaceRect().topLeft() + QPointF(60, 6)).toPoint();
        EXPECT_NE(on.pixelColor(probe), off.pixelColor(probe)) << rawValue(style);

        // A settings publish updates the card in place without echoing an edit.
        card.setOn(false);
        EXPECT_FALSE(card.isHighlighted());
        EXPECT_EQ(toggled.count(), 1);
        EXPECT_EQ(card.grab().toImage(), off);
    }
}

TEST_F(SettingCardsView, SubtitleStopsAtTwoLinesAndAShortOneGrowsTheCard) {
    SettingCardToggle bare(true, texts("Sound effects"), "speaker.wave.2", QColor(240, 140, 60));
    bare.resize(460, bare.sizeHint().height());
    saveScreenshot(bare, "setting_toggle_no_subtitle");
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    // Without a subtitle the title is centred against the badge.
    bare.show();
    QApplication::processEvents();
    EXPECT_NEAR(bare.titleLabel()->geometry().center().y(), bare.badgeRect().center().y(), 2);

    const QString longText = QString("A very long explanation that keeps going ").repeated(8);
    SettingCardToggle card(true, texts("Sound effects", longText), "speaker.wave.2", QColor(240, 140, 60));
    const QStringList lines = card.subtitleLabel()->linesAt(300);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    const int twoLines = card.subtitleLabel()->heightForWidth(300);
    SettingCardToggle shortCard(true, texts("Sound effects", "Short"), "speaker.wave.2", QColor(240, 140, 60));
    EXPECT_LT(shortCard.subtitleLabel()->heightForWidth(300), twoLines);
    card.resize(360, card.heightForWidth(360) > 0 ? card.heightForWidth(360) : card.sizeHint().height());
    saveScreenshot(card, "setting_toggle_long_subtitle");
}

TEST_F(SettingCardsView, NumberFieldCommitsOnlyTextThatParses) {
    SettingCardNumberField card(texts("Silence timeout", QString("Stop after this much silence")), "timer",
                                QColor(120, 200, 140), "1", 1.5, NumberFormatter::decimal(1), QString("s"), 72);
    card.resize(460, card.sizeHint().height());
    QSignalSpy edited(&card, &SettingCardNumberField::valueEdited);
    EXPECT_EQ(card.editor()->text(), "1.5");
    saveScreenshot(card, "setting_number_field");

    struct Case {
        const char* typed;
        double value;
        const char* shown;
        int edits;
    };
    const std::array<Case, 5> cases = {{
        {"2.25", 2.25, "2.3", 1},  // shown with one fraction digit, kept as parsed
        {"abc", 2.25, "2.3", 1},  // unparsable: value unchanged, the text restored
        {"", 2.25, "2.3", 1},
        {"-7", -7, "-7", 2},      // the card applies no bounds
        {" 12 ", 12, "12", 3},
    }};
    for (const Case& c : cases) {
        card.editor()->setText(c.typed);
        emit card.editor()->editingFinished();
        EXPECT_DOUBLE_EQ(card.value(), c.value) << c.typed;
        EXPECT_EQ(card.editor()->text(), c.shown) << c.typed;
        EXPECT_EQ(edited.count(), c.edits) << c.typed;
    }

    SettingCardNumberField bare(texts("Retries"), "arrow.clockwise", QColor(200, 120, 220), "3", 3,
                                NumberFormatter::decimal(0), std::nullopt, 72);
    bare.resize(460, bare.sizeHint().height());
    bare.show();
    QApplication::processEvents();
    saveScreenshot(bare, "setting_number_field_no_suffix");
    // Without a suffix the field's glass ends at the card's padding.
    auto* box = qobject_cast<GlassFieldBox*>(bare.editor()->parentWidget());
    ASSERT_NE(box, nullptr);
    const QRect boxInCard(box->mapTo(&bare, QPoint(0, 0)), box->size());
    const int surfaceRight = boxInCard.right() - box->background()->contentsMargins().right();
    EXPECT_NEAR(surfaceRight + 1, bare.surfaceRect().right() - 16, 1);
}

TEST_F(SettingCardsView, SliderShowsTheFormattedValueUpToItsBounds) {
    const auto percent = [](double value) { return QString("%1%").arg(static_cast<int>(std::lround(value * 100))); };
    SettingCardSlider card(texts("Opacity", QString("How solid the panel looks")), "circle.lefthalf.filled",
                           QColor(250, 200, 80), 0.5, 0.2, 1.0, percent);
    card.resize(460, card.sizeHint().height());
    EXPECT_TRUE(card.isHighlighted());
    EXPECT_EQ(card.valueText(), "50%");
    EXPECT_EQ(card.slider()->width(), 160);
    QSignalSpy edited(&card, &SettingCardSlider::valueEdited);
    card.slider()->setValue(card.slider()->maximum());
    EXPECT_DOUBLE_EQ(card.value(), 1.0);
    EXPECT_EQ(card.valueText(), "100%");
    card.slider()->setValue(card.slider()->minimum());
    EXPECT_DOUBLE_EQ(card.value(), 0.2);
    EXPECT_EQ(card.valueText(), "20%");
    EXPECT_EQ(edited.count(), 2);
    card.setValue(0.8);
    EXPECT_EQ(card.valueText(), "80%");
    EXPECT_EQ(edited.count(), 2);
    saveScreenshot(card, "setting_slider");
}

TEST_F(SettingCardsView, HeaderCardAndThemeSwatches) {
    useLook(DashboardThemeStyle::graphite);
    VoiceHeaderCard header("mic.fill", QColor(240, 100, 120), "Voice input", "Hold the hotkey and speak.");
    header.resize(520, header.sizeHint().height());
    EXPECT_TRUE(header.isHighlighted());
    EXPECT_EQ(header.badgeRect().size(), QSizeF(44, 44));
    saveScreenshot(header, "voice_header_card");

    // The swatch previews its own look while the title and check mark use the current one.
    const DashboardThemePalette ember = DashboardThemePalette::palette(DashboardThemeStyle::ember);
    ThemeSwatchCard swatch("Ember", ember, true);
    swatch.resize(swatch.sizeHint());
    QSignalSpy clicked(&swatch, &ThemeSwatchCard::clicked);
    const QImage image = saveScreenshot(swatch, "theme_swatch_ember_in_graphite");
    const QRectF preview = swatch.previewRect();
    EXPECT_EQ(preview.height(), 72);
    EXPECT_TRUE(closeTo(image.pixelColor((preview.topLeft() + QPointF(4, 4)).toPoint()), ember.backgroundTop, 10));
    EXPECT_TRUE(closeTo(image.pixelColor((preview.bottomLeft() + QPointF(13, -13)).toPoint()), ember.accent, 12));
    const QRect checkArea(QPoint(static_cast<int>(preview.right()) - 14, static_cast<int>(preview.bottom()) + 8),
                          QPoint(static_cast<int>(preview.right()), static_cast<int>(swatch.surfaceRect().bottom())));
    EXPECT_TRUE(testing::showsColour(image, checkArea, currentPalette().accent, 40));
    EXPECT_FALSE(testing::showsColour(image, checkArea, ember.accent, 20));
    QTest::mouseClick(&swatch, Qt::LeftButton, {}, swatch.rect().center());
    EXPECT_EQ(clicked.count(), 1);

    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        ThemeSwatchCard plain(QString::fromStdString(displayName(style)), DashboardThemePalette::palette(style), false);
        plain.resize(plain.sizeHint());
        saveScreenshot(plain, std::string("theme_swatch_") + std::string(rawValue(style)));
    }
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST_F(SettingCardsView, ALookChangeReachesBuiltCardsOnTheirNextPaint) {
    SettingCardSlider slider(texts("Opacity", QString("How solid the panel looks")), "circle.lefthalf.filled",
                             QColor(250, 200, 80), 0.5, 0, 1, [](double v) { return QString::number(v); });
    slider.resize(460, slider.sizeHint().height());
    SettingCardNumberField field(texts("Timeout"), "timer", QColor(120, 200, 140), "1", 1, NumberFormatter::decimal(1),
                                 QString("s"), 72);
    field.resize(460, field.sizeHint().height());
    slider.show();
    field.show();
    QApplication::processEvents();
    const QRect title = slider.titleLabel()->geometry();
    ASSERT_FALSE(title.isEmpty());
    const QImage mist = slider.grab().toImage();
    (void)field.grab();
    EXPECT_TRUE(testing::showsColour(mist, title, currentPalette().textPrimary, 20));

    useLook(DashboardThemeStyle::noir);
    const QImage noir = saveScreenshot(slider, "setting_slider_after_look_change");
    (void)field.grab();
    EXPECT_TRUE(testing::showsColour(noir, title, currentPalette().textPrimary, 20));
    EXPECT_FALSE(testing::showsColour(noir, title, DashboardThemePalette::palette(DashboardThemeStyle::mist).textPrimary, 20));
    EXPECT_EQ(slider.slider()->palette().color(QPalette::Highlight), currentPalette().accent);
    EXPECT_EQ(field.editor()->palette().color(QPalette::Text), currentPalette().textPrimary);
}

}  // namespace
}  // namespace corvanta
