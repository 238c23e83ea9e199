#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "Input/Views/HotkeyCardRow.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/SettingCards.h"
#include "Settings/Views/InputSettingsPages.h"
#include "Settings/Views/TriggerWordViews.h"
#include "SettingsViews/SettingsPagesTestSupport.h"
#include "Storage/TriggerWords.h"

namespace corvanta {
namespace {

using Kind = InputSettingsPage::Kind;
using testing::saveScreenshot;
using testing::ensureWidgetApplication;
using testing::toolTipAsShown;

class InputSettingsPagesTest : public testing::SettingsPageTest {
protected:
    std::unique_ptr<InputSettingsPage> open(Kind kind, std::optional<HotkeyTarget> highlighted = std::nullopt) {
        return shown(new InputSettingsPage(kind, context(), highlighted));
    }
};

TEST_F(InputSettingsPagesTest, TextAndVoicePagesBadgeOnlyTheHighlightedRow) {
    struct Case {
        Kind kind;
        const char* name;
        bool hasTimeout;
        bool allowsModifiersOnly;
    };
    const Case cases[] = {{Kind::textInput, "text-input", false, false},
                          {Kind::voiceInput, "voice-input", true, true},
                          {Kind::voiceDictation, "voice-dictation", true, true}};
    const std::optional<HotkeyTarget> highlights[] = {std::nullopt, HotkeyTarget::textInput, HotkeyTarget::voiceInput,
                                                      HotkeyTarget::voiceDictation};
    for (const Case& c : cases) {
        for (const auto& highlight : highlights) {
            auto page = open(c.kind, highlight);
            const HotkeyTarget own = c.kind == Kind::textInput    ? HotkeyTarget::textInput
                                     : c.kind == Kind::voiceInput ? HotkeyTarget::voiceInput
                                                                  : HotkeyTarget::voiceDictation;
            SCOPED_TRACE(std::string(c.name) + " highlighting " +
                         (highlight ? std::string(rawValue(*highlight)) : std::string("nothing")));
            EXPECT_EQ(page->hotkeyRow()->badge()->isVisible(), highlight == own);
            EXPECT_EQ(page->timeoutField() != nullptr, c.hasTimeout);
            EXPECT_EQ(page->triggerCard() != nullptr, c.kind != Kind::voiceDictation);
            if (highlight == own) saveScreenshot(*page, std::string("settings-page-") + c.name);
        }
    }
}

TEST_F(InputSettingsPagesTest, TheHotkeyRowWritesThroughTheBindingsAndRefreshesInPlace) {
    auto page = open(Kind::voiceInput);
    HotkeyCardRow* row = page->hotkeyRow();
    row->enabledSwitch()->click();
    EXPECT_FALSE(settings().voiceHotkeyEnabled);
    EXPECT_FALSE(hotkeys.voiceHotkeyEnabled);

    // A change made elsewhere shows in the same controls after the relay's turn.
    change([](AppSettings& s) {
        s.voiceHotkeyEnabled = true;
        s.voiceInputSilenceTimeoutSeconds = 12.5;
    });
    settle();
    EXPECT_EQ(page->hotkeyRow(), row);
    EXPECT_TRUE(row->isHotkeyEnabled());
    EXPECT_EQ(page->timeoutField()->editor()->text(), QStringLiteral("12.5"));

    // Typed time-outs are clamped; text that is no number leaves the value.
    QLineEdit* editor = page->timeoutField()->editor();
    for (const auto& [typed, stored] : {std::pair{"150", 120.0}, std::pair{"-3", 0.0}, std::pair{"abc", 0.0},
                                        std::pair{"2.5", 2.5}}) {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        EXPECT_EQ(settings().voiceInputSilenceTimeoutSeconds, stored) << typed;
    }
}

TEST_F(InputSettingsPagesTest, DictationBadgeFollowsTheDesktopProbe) {
    struct Case {
        std::optional<bool> probe;
        const char* text;
        QColor DashboardThemePalette::*colour;
        bool button;
        const char* name;
    };
    const Case cases[] = {
        {true, "Enabled", &DashboardThemePalette::success, false, "on"},
        {false, "Disabled", &DashboardThemePalette::danger, true, "off"},
        {std::nullopt, "Unknown", &DashboardThemePalette::textMuted, true, "undetermined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dictation->setEnabled(c.probe);
        auto page = open(Kind::voiceDictation, HotkeyTarget::voiceDictation);
        DictationStatusCard* status = page->dictationStatus();
        EXPECT_EQ(status->badgeText(), QString::fromUtf8(c.text));
        EXPECT_EQ(status->badgeColor(), currentPalette().*c.colour);
        EXPECT_EQ(status->openButton()->isVisible(), c.button);
        saveScreenshot(*page, std::string("settings-page-dictation-") + c.name);
    }
}

TEST_F(InputSettingsPagesTest, DictationSwitchesExcludeAndTheirGridKeepsWideColumns) {
    change([](AppSettings& s) {
        s.voiceDictationPolishEnabled = true;
        s.voiceDictationCorrectionEnabled = false;
    });
    auto page = open(Kind::voiceDictation);
    page->correctToggle()->control()->click();
    settle();
    EXPECT_TRUE(settings().voiceDictationCorrectionEnabled);
    EXPECT_FALSE(settings().voiceDictationPolishEnabled);
    EXPECT_FALSE(page->polishToggle()->isOn());  // updated in place
    EXPECT_GE(page->correctToggle()->width(), 280);
    // Each card is as tall as its wrapped subtitle needs at the card's width.
    for (const SettingCardToggle* card : {page->correctToggle(), page->formatToggle(), page->polishToggle()})
        EXPECT_GE(card->height(), card->heightForWidth(card->width()));

    QTest::mouseClick(page->preferencePicker(), Qt::LeftButton, {},
                      page->preferencePicker()->segmentRect(1).center().toPoint());
    EXPECT_EQ(settings().voiceDictationPreference, "quality");
    EXPECT_EQ(sharedGateway->settings()->dictationModelPreference, DictationModelPreference::quality);
}

TEST_F(InputSettingsPagesTest, TriggerCardPreviewsAndItsEditorSheet) {
    auto page = open(Kind::textInput);
    SystemWakeWordsCard* card = page->triggerCard();
    const QStringList chips = card->generationRow()->chipTitles();
    ASSERT_EQ(chips.size(), 11);  // 23 shown English words: ten and "+13"
    EXPECT_EQ(chips.front(), QStringLiteral("make an image"));
    EXPECT_EQ(chips.back(), QStringLiteral("+13"));
    EXPECT_GE(card->generationRow()->grid()->columnWidth(), TriggerPreviewRow::minimumChipColumn);
    for (QWidget* chip : card->generationRow()->grid()->items()) EXPECT_GE(chip->width(), 92);
    saveScreenshot(*card, "settings-trigger-card");

    QTest::mouseClick(card->editButton(), Qt::LeftButton);
    QPointer<SystemWakeWordsEditorSheet> sheet = card->sheet();
    ASSERT_TRUE(sheet);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    saveScreenshot(*sheet, "settings-trigger-sheet");

    TriggerWordLanguageEditor* editor = sheet->generationEditor();
    QLineEdit* field = editor->field();
    struct Typed {
        const char* text;
        bool addEnabled;
    };
    for (const Typed& t : {Typed{"", false}, Typed{"   ", false}, Typed{"Make An Image", false},
                           Typed{"user:make an image", false}, Typed{"paint my cat", true}}) {
        field->clear();
        QTest::keyClicks(field, t.text);
        EXPECT_EQ(editor->addButton()->isEnabled(), t.addEnabled) << t.text;
    }
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(settings().textInputImageTriggers.back(), "paint my cat");
    EXPECT_FALSE(editor->addButton()->isEnabled());

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_EQ(card->generationRow()->chipTitles().front(), QStringLiteral("paint my cat"));
}

TEST_F(InputSettingsPagesTest, TriggerCardFollowsTheListsAndTheLanguageChangedElsewhere) {
    auto page = open(Kind::textInput);
    TriggerPreviewRow* row = page->triggerCard()->generationRow();
    const QStringList english = row->chipTitles();
    ASSERT_EQ(english.back(), QStringLiteral("+13"));

    // A change that touches neither list nor the language leaves the chips as they are.
    const std::vector<QWidget*> chips = row->grid()->items();
    change([](AppSettings& s) { s.userDisplayName = "Someone else"; });
    settle();
    EXPECT_EQ(row->grid()->items(), chips);

    change([](AppSettings& s) { s.appLanguage = "zh"; });
    settle();
    EXPECT_NE(row->chipTitles(), english) << "the words shown for Chinese";

    change([](AppSettings& s) { s.textInputImageTriggers = {"paint my cat"}; });
    settle();
    EXPECT_EQ(row->chipTitles(), QStringList{QStringLiteral("paint my cat")});

    change([](AppSettings& s) {
        s.appLanguage = "en";
        s.textInputImageTriggers = AppSettings{}.textInputImageTriggers;
    });
    settle();
    EXPECT_EQ(row->chipTitles(), english);
}

// Trigger words are typed by the user; their chips' tooltips show them as written, never as markup.
TEST(TriggerChipTest, TheTooltipShowsTheWordAsWritten) {
    ensureWidgetApplication();
    for (const QString& word : {QStringLiteral("<b>paint</b>"), QStringLiteral("<img src=\"/etc/hostname\">"),
                                QStringLiteral("a &lt; b"), QStringLiteral("draw & paint")}) {
        const TriggerChip chip(word, true);
        EXPECT_EQ(toolTipAsShown(chip.toolTip()).toStdString(), word.toStdString());
    }
}

}  // namespace
}  // namespace corvanta
