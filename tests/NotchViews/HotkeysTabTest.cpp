#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "Input/HotkeyManager.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "Notch/NotchHotkeysModel.h"
#include "Notch/NotchTheme.h"
#include "Notch/TextSelectionControl.h"
#include "Notch/Views/NotchHotkeysTab.h"
#include "NotchViews/NotchViewFixture.h"
#include "support/FakeImmersivePanelControl.h"

namespace corvanta {
namespace {

using testing::NotchViewFixture;

struct FakeTextSelection final : TextSelectionControl {
    std::vector<std::string> calls;
    void startTextSelection() override { calls.push_back("start"); }
    void stopTextSelection() override { calls.push_back("stop"); }
};

class HotkeysTab : public NotchViewFixture {
protected:
    HotkeysTab() {
        uitext::setCurrentLanguage(AppLanguage::en);
        hotkeys.refreshSwallowableChords();
    }
    ~HotkeysTab() override { uitext::setCurrentLanguage(AppLanguage::en); }

    NotchHotkeyServices services(bool withToast = true) {
        NotchHotkeyServices result;
        result.storage = storage.get();
        result.hotkeys = &hotkeys;
        if (withToast) result.showHotkeyStatus = [this](bool enabled) { toasts.push_back(enabled); };
        result.textSelection = &toolbox;
        return result;
    }

    std::vector<bool> toasts;
    FakeTextSelection toolbox;
    testing::FakeImmersivePanelControl panel;
};

TEST_F(HotkeysTab, MasterSwitchWritesTheSettingTheListenerAndTheGrabs) {
    NotchHotkeysModel model(services());
    NotchHotkeysTab tab(model, true);
    ASSERT_FALSE(input->chords().empty());
    EXPECT_TRUE(tab.toggle(NotchHotkeyRow::hotkeys)->isOn());

    tab.toggle(NotchHotkeyRow::hotkeys)->click();
    EXPECT_FALSE(storage->settings().hotkeysEnabled);
    EXPECT_FALSE(hotkeys.hotkeysEnabled);
    // Only the toggle-all chord stays grabbed while hotkeys are off.
    EXPECT_EQ(input->chords(), (std::vector<HotkeyConfig>{hotkeys.toggleAllHotkeysHotkey}));
    EXPECT_FALSE(tab.toggle(NotchHotkeyRow::hotkeys)->isOn());

    tab.toggle(NotchHotkeyRow::hotkeys)->click();
    EXPECT_TRUE(storage->settings().hotkeysEnabled);
    EXPECT_TRUE(hotkeys.hotkeysEnabled);
    EXPECT_FALSE(input->chords().empty());
    EXPECT_EQ(toasts, (std::vector<bool>{false, true}));

    // Without a toast controller the switch still works.
    NotchHotkeysModel quiet(services(false));
    quiet.set(NotchHotkeyRow::hotkeys, false);
    EXPECT_FALSE(hotkeys.hotkeysEnabled);
}

TEST_F(HotkeysTab, VoiceSwitchesAndToolboxFollowTheirRows) {
    NotchHotkeysModel model(services());
    NotchHotkeysTab tab(model, true);
    struct Case {
        NotchHotkeyRow row;
        bool AppSettings::*setting;
        bool HotkeyManager::*listener;
    };
    const Case cases[] = {
        {NotchHotkeyRow::voiceInput, &AppSettings::voiceHotkeyEnabled, &HotkeyManager::voiceHotkeyEnabled},
        {NotchHotkeyRow::voiceDictation, &AppSettings::voiceDictationHotkeyEnabled,
         &HotkeyManager::voiceDictationHotkeyEnabled},
    };
    for (const Case& c : cases) {
        const bool before = storage->settings().*c.setting;
        tab.toggle(c.row)->click();
        EXPECT_EQ(storage->settings().*c.setting, !before);
        EXPECT_EQ(hotkeys.*c.listener, !before);
        EXPECT_EQ(tab.toggle(c.row)->isOn(), !before);
    }

    // The toolbox switch writes its setting and runs the toolbox's own sequences.
    const bool selection = storage->settings().textSelectionEnabled;
    tab.toggle(NotchHotkeyRow::textSelection)->click();
    tab.toggle(NotchHotkeyRow::textSelection)->click();
    EXPECT_EQ(storage->settings().textSelectionEnabled, selection);
    EXPECT_EQ(toolbox.calls, selection ? (std::vector<std::string>{"stop", "start"})
                                       : (std::vector<std::string>{"start", "stop"}));

    // Without a panel to drive, the mini window is shown disabled.
    EXPECT_FALSE(tab.toggle(NotchHotkeyRow::miniWindow)->isEnabled());

    // A change made elsewhere (the dashboard) moves the switch.
    change([](AppSettings& s) { s.voiceHotkeyEnabled = false; });
    EXPECT_FALSE(tab.toggle(NotchHotkeyRow::voiceInput)->isOn());
    change([](AppSettings& s) { s.voiceHotkeyEnabled = true; });
    EXPECT_TRUE(tab.toggle(NotchHotkeyRow::voiceInput)->isOn());
    testing::saveScreenshot(tab, "notch_hotkeys_tab");
}

TEST_F(HotkeysTab, MiniWindowSwitchFollowsAndDrivesThePanel) {
    NotchHotkeyServices withPanel = services();
    withPanel.immersivePanel = &panel;
    NotchHotkeysModel model(withPanel);
    NotchHotkeysTab tab(model, true);
    NotchSwitch* toggle = tab.toggle(NotchHotkeyRow::miniWindow);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isOn());
    struct Case {
        enum Step { click, openElsewhere, closeElsewhere } step;
        bool onAfter;
        std::vector<std::string> calls;  // the panel's show and hide calls so far
    };
    const Case cases[] = {
        {Case::click, true, {"show"}},
        {Case::closeElsewhere, false, {"show"}},
        {Case::openElsewhere, true, {"show"}},
        {Case::click, false, {"show", "hide"}},
        {Case::click, true, {"show", "hide", "show"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        if (c.step == Case::click) toggle->click();
        if (c.step == Case::openElsewhere) panel.setActiveElsewhere(true);
        if (c.step == Case::closeElsewhere) panel.setActiveElsewhere(false);
        EXPECT_EQ(toggle->isOn(), c.onAfter);
        EXPECT_EQ(panel.isActive(), c.onAfter);
        EXPECT_EQ(panel.calls, c.calls);
    }
}

// Each switch reads as a check box named by its row, checked while on; toggling it through its
// action flips it, and a change made elsewhere shows in its state.
TEST_F(HotkeysTab, SwitchesAreCheckBoxesWithTheirState) {
    NotchHotkeyServices withPanel = services();
    withPanel.immersivePanel = &panel;
    NotchHotkeysModel model(withPanel);
    NotchHotkeysTab tab(model, true);
    tab.show();  // assistive tools act on what is shown
    const auto face = [&](NotchHotkeyRow row) { return QAccessible::queryAccessibleInterface(tab.toggle(row)); };
    for (const NotchHotkeyRow row : kNotchHotkeyRows) {
        SCOPED_TRACE(NotchHotkeysModel::title(row, true));
        ASSERT_NE(face(row), nullptr);
        EXPECT_EQ(face(row)->role(), QAccessible::CheckBox);
        EXPECT_EQ(face(row)->text(QAccessible::Name).toStdString(), NotchHotkeysModel::title(row, true));
        EXPECT_TRUE(face(row)->state().checkable);
        EXPECT_EQ(face(row)->state().checked, tab.toggle(row)->isOn());
    }
    EXPECT_FALSE(face(NotchHotkeyRow::miniWindow)->state().checked);

    const bool voiceOn = tab.toggle(NotchHotkeyRow::voiceInput)->isOn();
    QAccessibleActionInterface* actions = face(NotchHotkeyRow::voiceInput)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::toggleAction());
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(storage->settings().voiceHotkeyEnabled, !voiceOn);
    EXPECT_EQ(face(NotchHotkeyRow::voiceInput)->state().checked, !voiceOn);
    change([voiceOn](AppSettings& s) { s.voiceHotkeyEnabled = voiceOn; });
    EXPECT_EQ(face(NotchHotkeyRow::voiceInput)->state().checked, voiceOn);
    tab.toggle(NotchHotkeyRow::miniWindow)->click();
    EXPECT_TRUE(face(NotchHotkeyRow::miniWindow)->state().checked);
}

// Tab walks the five switches in order, and the one it holds shows the ring; in a light and a dark
// look of the island.
TEST_F(HotkeysTab, TabWalksTheSwitchesAndTheFocusedOneShowsTheRing) {
    NotchHotkeyServices withPanel = services();
    withPanel.immersivePanel = &panel;
    NotchHotkeysModel model(withPanel);
    for (const testing::IslandLook look : testing::kLightAndDarkLooks) {
        SCOPED_TRACE(look.name);
        NotchTheme::setCurrentStyle(look.style);
        testing::IslandGround backdrop(QSize(540, 330));
        auto* tab = backdrop.hold(new NotchHotkeysTab(model, true, &backdrop));
        backdrop.show();
        QApplication::setActiveWindow(&backdrop);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&backdrop));
        std::vector<QWidget*> expected;
        for (const NotchHotkeyRow row : kNotchHotkeyRows) expected.push_back(tab->toggle(row));
        expected.front()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> reached{QApplication::focusWidget()};
        while (reached.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(reached, expected);
        for (QWidget* toggle : expected) {
            toggle->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(hasKeyboardFocus(*toggle));
        }
        tab->toggle(NotchHotkeyRow::miniWindow)->setFocus(Qt::TabFocusReason);
        testing::saveScreenshot(backdrop, std::string("notch_hotkeys_tab_focus_") + look.name);
    }
    NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
}

TEST_F(HotkeysTab, VoiceSwitchOffClearsOnlyItsOwnHeldChord) {
    NotchHotkeysModel model(services());
    NotchHotkeysTab tab(model, true);
    struct Case {
        NotchHotkeyRow row;
        bool voiceHeldAfter;
        bool dictationHeldAfter;
    };
    const Case cases[] = {
        {NotchHotkeyRow::voiceInput, false, true},
        {NotchHotkeyRow::voiceDictation, true, false},
    };
    namespace m = hotkey_modifier;
    for (const Case& c : cases) {
        SCOPED_TRACE(NotchHotkeysModel::title(c.row, true));
        change([](AppSettings& s) {
            s.voiceHotkeyEnabled = true;
            s.voiceDictationHotkeyEnabled = true;
        });
        hotkeys.voiceHotkeyEnabled = true;
        hotkeys.voiceDictationHotkeyEnabled = true;
        input->send({GlobalInputEvent::Type::flagsChanged, 0, m::control | m::option | m::shift, ""});
        ASSERT_TRUE(hotkeys.voiceModifiersPressed());
        ASSERT_TRUE(hotkeys.voiceDictationModifiersPressed());
        tab.toggle(c.row)->click();
        EXPECT_FALSE(tab.toggle(c.row)->isOn());
        EXPECT_EQ(hotkeys.voiceModifiersPressed(), c.voiceHeldAfter);
        EXPECT_EQ(hotkeys.voiceDictationModifiersPressed(), c.dictationHeldAfter);
        input->send({GlobalInputEvent::Type::flagsChanged, 0, 0, ""});
    }
}

TEST_F(HotkeysTab, TitlesFollowTheInterfaceLanguageExceptTheMiniWindow) {
    struct Case {
        AppLanguage language;
        bool isEnglish;
        std::string miniWindow;
    };
    const Case cases[] = {
        {AppLanguage::en, true, "Mini Window"},
        {AppLanguage::ja, true, "Mini Window"},
        {AppLanguage::zh, false, "迷你窗口"},
        {AppLanguage::zhHant, false, "迷你窗口"},
    };
    for (const Case& c : cases) {
        uitext::setCurrentLanguage(c.language);
        NotchHotkeysModel model(services());
        NotchHotkeysTab tab(model, c.isEnglish);
        EXPECT_EQ(tab.titleLabel(NotchHotkeyRow::hotkeys)->text().toStdString(), uitext::hotkeysEnabled());
        EXPECT_EQ(tab.titleLabel(NotchHotkeyRow::voiceDictation)->text().toStdString(), uitext::voiceDictation());
        EXPECT_EQ(tab.titleLabel(NotchHotkeyRow::miniWindow)->text().toStdString(), c.miniWindow);
    }
}

TEST_F(HotkeysTab, SwitchPaintsGreenWithTheKnobRightOrRedWithTheKnobLeft) {
    NotchSwitch toggle;
    struct Case {
        bool on;
        int knobX, trackX;  // a knob pixel and a track pixel on the other side
        QColor track;
    };
    const Case cases[] = {{true, 31, 8, QColor(52, 199, 89)}, {false, 13, 36, QColor(255, 59, 48, 153)}};
    for (const Case& c : cases) {
        toggle.setOn(c.on);
        EXPECT_EQ(toggle.knobProgress(), c.on ? 1.0 : 0.0);
        QImage shot(44, 26, QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        toggle.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        shot = shot.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(QColor(shot.pixel(c.knobX, 13)), QColor(255, 255, 255)) << c.on;
        const QColor track = QColor::fromRgba(shot.pixel(c.trackX, 13));
        EXPECT_NEAR(track.alpha(), c.track.alpha(), 2) << c.on;
        EXPECT_NEAR(track.green(), c.track.green(), 2) << c.on;
        shot.save(QString::fromStdString(std::string("screenshots/notch_switch_") + (c.on ? "on" : "off") + ".png"));
    }
}

}  // namespace
}  // namespace corvanta
