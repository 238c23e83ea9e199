#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Dashboard/Views/DashboardView.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Notch/TextSelectionControl.h"
#include "TextSelection/ToolboxFixture.h"
#include "TextSelection/Views/TextSelectionSettingsView.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using testing::saveScreenshot;
using testing::toolTipAsShown;
namespace m = hotkey_modifier;

constexpr const char* kToolA = "0A0A0A0A-0000-4000-8000-00000000000A";
constexpr const char* kToolB = "0B0B0B0B-0000-4000-8000-00000000000B";
constexpr const char* kToolC = "0C0C0C0C-0000-4000-8000-00000000000C";

TextSelectionToolboxItem tool(const char* id, std::string title, std::string badge = {}) {
    TextSelectionToolboxItem item;
    item.id = id;
    item.title = std::move(title);
    item.badgeSymbol = std::move(badge);
    return item;
}

// The page's switch over the real toolbox controller, as the composition root wires it.
class ControllerSwitch final : public TextSelectionControl {
public:
    explicit ControllerSwitch(TextSelectionController& controller) : controller_(controller) {}
    void startTextSelection() override { controller_.startTextSelection(); }
    void stopTextSelection() override { controller_.stopTextSelection(); }

private:
    TextSelectionController& controller_;
};

// The page over the running toolbox (its monitors and the hotkey listener on the fake input
// source), shown offscreen in a window of the dashboard's page size.
class TextSelectionSettingsViewTest : public testing::ToolboxFixture {
protected:
    TextSelectionSettingsViewTest() {
        testing::ensureWidgetApplication();
        uitext::setCurrentLanguage(AppLanguage::en);
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
        changes = storage->subscribeChanges([this] { ++publishes; });
    }
    ~TextSelectionSettingsViewTest() override {
        window.reset();
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
        uitext::setCurrentLanguage(AppLanguage::en);
    }

    DashboardContext context() {
        DashboardContext c;
        c.storage = storage;
        c.hotkeys = &hotkeys;
        c.keyboardState = keyboard;
        c.loop = &loop;
        c.textSelection = &toolboxSwitch;
        c.openToolManager = [this] { ++toolManagerOpened; };
        return c;
    }

    TextSelectionSettingsView& showPage(std::optional<HotkeyTarget> highlighted = std::nullopt,
                                        QSize size = QSize(640, 700)) {
        window = std::make_unique<QWidget>();
        window->setPalette(windowPalette(currentPalette()));
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TextSelectionSettingsView(context(), highlighted, 9);
        layout->addWidget(page);
        window->resize(size);
        window->show();
        settle();
        return *page;
    }
    void settle() {
        loop.runUntilIdle();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Whether a save waits for its delay: the debounce's timer is then the loop's only job left once
    // what is due has run.
    bool saveScheduled() {
        loop.runUntilIdle();
        return loop.pendingCount() > 0;
    }
    // Whether a save reached the defaults file once the debounce ran. The write happens on a
    // worker, which a loaded machine may start late: the wait ends as soon as the file is there.
    bool saved() {
        loop.advance(std::chrono::seconds(2));
        return loop.runUntil([&] { return std::filesystem::exists(storage->paths().defaultsFile()); },
                             std::chrono::seconds(10));
    }
    const AppSettings& settings() const { return storage->settings(); }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    ControllerSwitch toolboxSwitch{*controller};
    Subscription changes;
    int publishes = 0;
    int toolManagerOpened = 0;
    std::unique_ptr<QWidget> window;
    TextSelectionSettingsView* page = nullptr;
};

TEST_F(TextSelectionSettingsViewTest, SlidersClampWhatTheyStoreAndShowWholeNumbers) {
    TextSelectionSettingsView& view = showPage();
    TextSelectionSettingsModel& model = view.model();
    struct Case {
        void (TextSelectionSettingsModel::*set)(double);
        double AppSettings::*field;
        double written;
        double stored;
    };
    const Case cases[] = {
        {&TextSelectionSettingsModel::setPanelOpacity, &AppSettings::textSelectionPanelOpacity, 0.15, 0.2},
        {&TextSelectionSettingsModel::setPanelOpacity, &AppSettings::textSelectionPanelOpacity, 1.3, 1.0},
        {&TextSelectionSettingsModel::setPanelOpacity, &AppSettings::textSelectionPanelOpacity, 0.6, 0.6},
        {&TextSelectionSettingsModel::setAutoDismissSeconds, &AppSettings::textSelectionAutoDismissSeconds, 0.5, 1.0},
        {&TextSelectionSettingsModel::setAutoDismissSeconds, &AppSettings::textSelectionAutoDismissSeconds, 25, 20.0},
        {&TextSelectionSettingsModel::setAutoDismissSeconds, &AppSettings::textSelectionAutoDismissSeconds, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        (model.*c.set)(c.written);
        EXPECT_DOUBLE_EQ(settings().*c.field, c.stored) << c.written;
    }
    settle();
    EXPECT_EQ(view.opacitySlider()->valueText(), QStringLiteral("60%"));
    EXPECT_EQ(view.delaySlider()->valueText(), QStringLiteral("3s"));
    EXPECT_EQ(TextSelectionSettingsModel::dismissSecondsText(2.5, true), "3s");  // halves away from zero

    // The slider itself stores what it reaches.
    view.opacitySlider()->slider()->setFocus();
    QTest::keyClick(view.opacitySlider()->slider(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(settings().textSelectionPanelOpacity, 0.2);
    EXPECT_EQ(view.opacitySlider()->valueText(), QStringLiteral("20%"));

    // In Chinese the delay's unit follows the page's language.
    setSettings([](AppSettings& s) { s.appLanguage = "zh"; });
    settle();
    EXPECT_EQ(view.delaySlider()->valueText(), QStringLiteral("3秒"));
    EXPECT_TRUE(saved());
}

TEST_F(TextSelectionSettingsViewTest, TheSwitchStartsAndStopsTheToolboxLeavingOneMonitor) {
    start();  // running since launch
    const std::size_t withToolbox = monitors->observerCount();
    ASSERT_TRUE(controller->hasMonitor());
    setSettings([](AppSettings& s) { s.textSelectionAutoCopyEnabled = true; });
    TextSelectionSettingsView& view = showPage();
    ASSERT_TRUE(view.autoCopyCard()->isVisible());

    click(view.enableCard()->control());
    settle();
    EXPECT_FALSE(settings().textSelectionEnabled);
    EXPECT_FALSE(controller->hasMonitor());
    EXPECT_EQ(monitors->observerCount(), withToolbox - 1);
    EXPECT_FALSE(view.autoCopyCard()->isVisible());
    EXPECT_TRUE(settings().textSelectionAutoCopyEnabled);  // hidden, not cleared

    // Two enables in a row (the switch, then again): one monitor.
    click(view.enableCard()->control());
    view.model().setEnabled(true);
    settle();
    EXPECT_TRUE(settings().textSelectionEnabled);
    EXPECT_TRUE(controller->hasMonitor());
    EXPECT_EQ(monitors->observerCount(), withToolbox);
    EXPECT_TRUE(view.autoCopyCard()->isVisible());
    EXPECT_TRUE(saved());
}

TEST_F(TextSelectionSettingsViewTest, TheHotkeyRowMovesSettingsListenerAndGrabsTogether) {
    TextSelectionSettingsView& view = showPage();
    const HotkeyConfig old = settings().textSelectionHotkey;
    const HotkeyConfig chord{40, m::command | m::shift};
    const auto grabbed = [&](const HotkeyConfig& c) {
        const std::vector<HotkeyConfig>& chords = input->chords();
        return std::find(chords.begin(), chords.end(), c) != chords.end();
    };
    ASSERT_TRUE(grabbed(old));

    view.hotkeyRow()->onKeyChanged(chord);  // what the recorder writes
    EXPECT_EQ(settings().textSelectionHotkey, chord);
    EXPECT_EQ(hotkeys.textSelectionHotkey, chord);
    EXPECT_TRUE(grabbed(chord));
    EXPECT_FALSE(grabbed(old));
    settle();
    EXPECT_EQ(view.hotkeyRow()->key(), chord);

    click(view.hotkeyRow()->enabledSwitch());
    settle();
    EXPECT_FALSE(settings().textSelectionHotkeyEnabled);
    EXPECT_FALSE(hotkeys.textSelectionHotkeyEnabled);
    EXPECT_FALSE(grabbed(chord));
    EXPECT_TRUE(saved());
}

TEST_F(TextSelectionSettingsViewTest, ShowingThePageSavesOnlyWhatNormalisingChanged) {
    const std::vector<TextSelectionToolboxItem> tools = {tool(kToolA, "A"), tool(kToolB, "B")};
    struct Case {
        const char* name;
        std::vector<TextSelectionCustomToolConfig> custom;
        std::vector<TextSelectionSystemToolConfig> system;
        int publishes;
    };
    const std::vector<TextSelectionCustomToolConfig> normalCustom = normalizedCustomToolConfigs({}, tools);
    const std::vector<TextSelectionSystemToolConfig> normalSystem = normalizedSystemTools({});
    const Case cases[] = {
        {"already normal", normalCustom, normalSystem, 0},
        {"no system configurations", normalCustom, {}, 1},
        {"custom tools out of order, one scenario twice",
         {{"G1", TextSelectionScenario::general, {kToolB, kToolA}}, {"G2", TextSelectionScenario::general, {}}},
         normalSystem,
         1},
        {"both", {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(storage->paths().defaultsFile());
        setSettings([&](AppSettings& s) {
            s.textSelectionCustomTools = tools;
            s.textSelectionCustomToolConfigs = c.custom;
            s.textSelectionSystemTools = c.system;
        });
        publishes = 0;
        showPage();
        EXPECT_EQ(publishes, c.publishes);
        EXPECT_EQ(saveScheduled(), c.publishes > 0);
        if (c.publishes > 0) {
            EXPECT_TRUE(saved());
        }
        EXPECT_EQ(settings().textSelectionSystemTools.size(), 6u);
        EXPECT_EQ(settings().textSelectionCustomToolConfigs.size(), 6u);
        EXPECT_EQ(settings().textSelectionCustomToolConfigs[0].enabledToolIDs,
                  (std::vector<std::string>{kToolA, kToolB}));
        window.reset();
    }
}

TEST_F(TextSelectionSettingsViewTest, ChipTogglesKeepTheListOrder) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, "Summarise", " OK! "), tool(kToolB, "  "),
                                      tool(kToolC, "Tone")};
        s.textSelectionCustomToolConfigs = normalizedCustomToolConfigs({}, s.textSelectionCustomTools);
        s.textSelectionCustomToolConfigs[0].enabledToolIDs.clear();
        // The general scenario's built-in tools, out of order and with an action it does not offer.
        s.textSelectionSystemTools = normalizedSystemTools({});
        s.textSelectionSystemTools[0].enabledTools = {"translate", "image", "explain"};
    });
    TextSelectionSettingsView& view = showPage(std::nullopt, QSize(640, 2400));
    TextSelectionScenarioSection* general = view.sections().front();
    ASSERT_EQ(general->scenario(), TextSelectionScenario::general);
    const std::vector<ToolChip*>& custom = general->customChips();
    ASSERT_EQ(custom.size(), 3u);
    EXPECT_EQ(custom[0]->symbol(), QStringLiteral("OK"));  // the badge's first two characters
    EXPECT_EQ(custom[1]->title(), QStringLiteral("New Tool"));
    EXPECT_EQ(custom[1]->toolTip(), QStringLiteral("New Tool"));
    EXPECT_FALSE(custom[1]->symbol().has_value());
    EXPECT_FALSE(custom[0]->isOn());
    EXPECT_DOUBLE_EQ(custom[0]->drawnOpacity(), 0.55);

    // Third, then first: stored in list order.
    click(custom[2]);
    click(custom[0]);
    settle();
    EXPECT_EQ(settings().textSelectionCustomToolConfigs[0].enabledToolIDs, (std::vector<std::string>{kToolA, kToolC}));
    EXPECT_TRUE(custom[0]->isOn());
    EXPECT_DOUBLE_EQ(custom[0]->drawnOpacity(), 1.0);
    click(custom[0]);
    settle();
    EXPECT_EQ(settings().textSelectionCustomToolConfigs[0].enabledToolIDs, (std::vector<std::string>{kToolC}));
    EXPECT_FALSE(custom[0]->isOn());

    // Built-in chips follow the offered order: explain, rewrite, translate, reply; the action the
    // scenario does not offer shows nowhere and goes at the first click.
    const std::vector<ToolChip*>& system = general->systemChips();
    ASSERT_EQ(system.size(), 4u);
    EXPECT_EQ(system[3]->title(), QStringLiteral("Reply"));
    // The same tool shows in several scenarios: assistive tools read which one it belongs to.
    EXPECT_EQ(system[3]->accessibleName(),
              QStringLiteral("Reply (%1)").arg(QString::fromStdString(std::string(
                  displayName(TextSelectionScenario::general, true)))));
    click(system[3]);
    click(system[1]);
    settle();
    EXPECT_EQ(settings().textSelectionSystemTools[0].enabledTools,
              (std::vector<std::string>{"explain", "rewrite", "translate", "reply"}));
    // Other scenarios are untouched.
    EXPECT_EQ(settings().textSelectionSystemTools[1].enabledTools, defaultEnabledSystemTools(TextSelectionScenario::chat));

    // Without custom tools a section has no custom block at all.
    setSettings([](AppSettings& s) { s.textSelectionCustomTools.clear(); });
    settle();
    EXPECT_TRUE(general->customChips().empty());
    EXPECT_FALSE(general->customBlock()->isVisible());
    EXPECT_TRUE(general->systemBlock()->isVisible());
}

// A chip turns a tool on and off: assistive tools read it as a check box whose checked state is the
// model's, after a click, Return or Space on it, and after a change made elsewhere (the desktop tests
// hear the change announced over the accessibility bus).
TEST_F(TextSelectionSettingsViewTest, ChipsAreCheckBoxesWhoseStateFollowsTheModel) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, "Summarise")};
        s.textSelectionCustomToolConfigs = normalizedCustomToolConfigs({}, s.textSelectionCustomTools);
        s.textSelectionCustomToolConfigs[0].enabledToolIDs.clear();
        s.textSelectionSystemTools = normalizedSystemTools({});
        s.textSelectionSystemTools[0].enabledTools = {"explain"};
    });
    TextSelectionSettingsView& view = showPage(std::nullopt, QSize(640, 2400));
    TextSelectionScenarioSection* general = view.sections().front();
    const auto customOn = [&] { return !settings().textSelectionCustomToolConfigs[0].enabledToolIDs.empty(); };
    const auto explainOn = [&] {
        const auto& tools = settings().textSelectionSystemTools[0].enabledTools;
        return std::find(tools.begin(), tools.end(), "explain") != tools.end();
    };
    struct Case {
        const char* name;
        ToolChip* chip;
        std::function<bool()> stored;
        std::function<void(bool)> storeElsewhere;
    };
    const Case cases[] = {
        {"custom", general->customChips().at(0), customOn,
         [&](bool on) {
             setSettings([on](AppSettings& s) {
                 s.textSelectionCustomToolConfigs[0].enabledToolIDs =
                     on ? std::vector<std::string>{kToolA} : std::vector<std::string>{};
             });
         }},
        {"built-in", general->systemChips().at(0), explainOn,
         [&](bool on) {
             setSettings([on](AppSettings& s) {
                 s.textSelectionSystemTools[0].enabledTools =
                     on ? std::vector<std::string>{"explain"} : std::vector<std::string>{};
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.chip);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::CheckBox);
        EXPECT_TRUE(face->state().checkable);
        const auto checkFollows = [&](const char* how) {
            SCOPED_TRACE(how);
            settle();
            EXPECT_EQ(face->state().checked, c.stored());
            EXPECT_EQ(c.chip->isOn(), c.stored());
        };
        const bool before = c.stored();
        click(c.chip);
        EXPECT_NE(c.stored(), before);
        checkFollows("a click");
        c.chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.chip, Qt::Key_Return);
        EXPECT_EQ(c.stored(), before);
        checkFollows("Return");
        QTest::keyClick(c.chip, Qt::Key_Space);
        checkFollows("Space");
        c.storeElsewhere(before);
        checkFollows("a change elsewhere");
    }
}

TEST_F(TextSelectionSettingsViewTest, AChipsTooltipShowsTheToolTitleAsWritten) {
    // Titles are typed by the user or taken from a suggested definition; Qt's tooltip label renders
    // a text that looks like markup as rich text, which would hide tags, load images and read
    // entities.
    const std::vector<QString> titles = {QStringLiteral("<b>bold</b>"), QStringLiteral("<img src=\"/etc/hostname\">"),
                                         QStringLiteral("a &lt; b"), QStringLiteral("Fish & chips")};
    setSettings([&](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, titles[0].toStdString()), tool(kToolB, titles[1].toStdString()),
                                      tool(kToolC, titles[2].toStdString()),
                                      tool("0D0D0D0D-0000-4000-8000-00000000000D", titles[3].toStdString())};
    });
    TextSelectionSettingsView& view = showPage(std::nullopt, QSize(640, 2400));
    const std::vector<ToolChip*>& chips = view.sections().front()->customChips();
    ASSERT_EQ(chips.size(), titles.size());
    for (std::size_t index = 0; index < titles.size(); ++index) {
        EXPECT_EQ(toolTipAsShown(chips[index]->toolTip()).toStdString(), titles[index].toStdString());
        EXPECT_EQ(chips[index]->title(), titles[index]);
    }
    EXPECT_EQ(chips[3]->toolTip(), titles[3]);  // a text without markup is handed over as it is

    // The tooltip label does read its text that way.
    QToolTip::showText(chips[0]->mapToGlobal(chips[0]->rect().center()), chips[0]->toolTip(), chips[0]);
    const QWidgetList shownWidgets = QApplication::topLevelWidgets();
    const auto label = std::find_if(shownWidgets.begin(), shownWidgets.end(), [](QWidget* widget) {
        return widget->objectName() == QStringLiteral("qtooltip_label");
    });
    ASSERT_NE(label, shownWidgets.end());
    EXPECT_EQ(qobject_cast<QLabel*>(*label)->textFormat(), Qt::AutoText);
    QToolTip::hideText();
}

TEST_F(TextSelectionSettingsViewTest, AChangeToChineseRenamesTheSectionsAndTheirChips) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, " \n "), tool(kToolB, "Tone", "🎯")};
    });
    TextSelectionSettingsView& view = showPage(std::nullopt, QSize(640, 2400));
    TextSelectionScenarioSection* general = view.sections().front();
    const auto header = [](TextSelectionScenarioSection* section) {
        QStringList texts;
        for (const ShrinkingLabel* label : section->findChildren<ShrinkingLabel*>()) texts << label->text();
        return texts;
    };
    ASSERT_TRUE(header(general).contains(QStringLiteral("General")));
    ASSERT_EQ(general->customChips().at(0)->title(), QStringLiteral("New Tool"));

    setSettings([](AppSettings& s) { s.appLanguage = "zh"; });
    settle();
    EXPECT_TRUE(header(general).contains(QStringLiteral("通用")));
    EXPECT_TRUE(header(view.sections().back()).contains(QStringLiteral("笔记")));
    const std::vector<ToolChip*>& custom = general->customChips();
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0]->title(), QStringLiteral("新工具"));
    EXPECT_EQ(custom[0]->toolTip(), QStringLiteral("新工具"));
    EXPECT_EQ(custom[1]->title(), QStringLiteral("Tone"));  // a name the user gave stays as written
    EXPECT_EQ(custom[1]->symbol(), QStringLiteral("🎯"));
    QStringList system;
    for (const ToolChip* chip : general->systemChips()) system << chip->title();
    EXPECT_EQ(system, (QStringList{"解释", "改写", "翻译", "回复"}));

    // Clicks still reach the renamed chips.
    ASSERT_FALSE(custom[0]->isOn());
    click(custom[0]);
    settle();
    EXPECT_EQ(settings().textSelectionCustomToolConfigs[0].enabledToolIDs, (std::vector<std::string>{kToolA}));
    EXPECT_TRUE(custom[0]->isOn());

    // The dashboard builds the page anew in the new interface language.
    uitext::setCurrentLanguage(AppLanguage::zh);
    showPage(std::nullopt, QSize(640, 2400));
    saveScreenshot(*window, "text-selection-page-chinese");
}

TEST_F(TextSelectionSettingsViewTest, TheTranslationMenuNamesAndSortsInTheMenuLocale) {
    struct Case {
        const char* language;
        std::string menuLocale;
        std::vector<std::pair<std::string, std::string>> names;
        // Languages in the order the menu lists them.
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"en",
         "en_US",
         {{"ja", "Japanese"}, {"de", "German"}, {"zh-Hans", "Chinese (Simplified)"}},
         {"Chinese (Simplified)", "English", "French", "German", "Japanese"}},
        // Pinyin order (de, fa, ri, ying), not the order of the characters' code points.
        {"zh", "zh_CN", {{"ja", "日语"}, {"de", "德语"}, {"zh-Hant", "中文（繁体）"}}, {"德语", "法语", "日语", "英语"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setSettings([&](AppSettings& s) {
            s.appLanguage = c.language;
            s.textSelectionTranslateTarget = "ja";
        });
        TextSelectionSettingsView& view = showPage();
        EXPECT_EQ(view.model().menuLocale(), c.menuLocale);
        const std::vector<TranslationLanguageOption>& options = view.model().translationOptions();
        EXPECT_EQ(options.size(), translationLanguageIdentifiers().size());
        const auto position = [&](const std::string& name) {
            return std::find_if(options.begin(), options.end(),
                                [&](const TranslationLanguageOption& o) { return o.displayName == name; }) -
                   options.begin();
        };
        for (const auto& [id, name] : c.names) {
            EXPECT_EQ(translationLanguageName(id, c.menuLocale), name) << id;
            EXPECT_EQ(options[position(name)].id, id) << name;
        }
        for (std::size_t index = 1; index < c.order.size(); ++index) {
            EXPECT_LT(position(c.order[index - 1]), position(c.order[index])) << c.order[index];
        }
        EXPECT_EQ(view.translationButton()->label().toStdString(), c.names.front().second);

        // The menu: the system entry, a divider, then the options; an entry stores its id.
        view.fillTranslationMenu();
        const QList<QAction*> actions = view.translationMenu()->actions();
        ASSERT_EQ(static_cast<std::size_t>(actions.size()), options.size() + 2);
        EXPECT_EQ(actions[0]->text().toStdString(), TextSelectionSettingsModel::systemLanguageLabel());
        EXPECT_TRUE(actions[1]->isSeparator());
        actions[2 + position(c.names[1].second)]->trigger();
        EXPECT_EQ(settings().textSelectionTranslateTarget, c.names[1].first);
        actions[0]->trigger();
        EXPECT_EQ(settings().textSelectionTranslateTarget, "system");
        window.reset();
    }
    // The list is built once per menu locale.
    EXPECT_EQ(&translationLanguageOptions("en_US"), &translationLanguageOptions("en_US"));
}

TEST_F(TextSelectionSettingsViewTest, TheTargetsLabelFallsBackToTheSystemOrTheIdentifier) {
    TextSelectionSettingsView& view = showPage();
    const QString system = QString::fromStdString(TextSelectionSettingsModel::systemLanguageLabel());
    ASSERT_TRUE(system.startsWith(QStringLiteral("System - ")));
    const std::pair<const char*, QString> cases[] = {
        {"", system},
        {"  system \n", system},
        {"ja", QStringLiteral("Japanese")},
        {"pt_BR", QStringLiteral("Portuguese (Brazil)")},
        {"qq_XX", QStringLiteral("qq-XX")},
    };
    for (const auto& [stored, label] : cases) {
        setSettings([stored = std::string(stored)](AppSettings& s) { s.textSelectionTranslateTarget = stored; });
        settle();
        EXPECT_EQ(view.translationButton()->label(), label) << stored;
    }
    // The same target named again once the menu's locale changes.
    setSettings([](AppSettings& s) {
        s.textSelectionTranslateTarget = "ja";
        s.followSystemLanguage = false;
        s.appLanguage = "zh";
    });
    settle();
    EXPECT_EQ(view.translationButton()->label(), QStringLiteral("日语"));
}

// A scenario without a stored configuration shows a new one whose id stays the same from publish
// to publish, and a click stores it under that id.
TEST_F(TextSelectionSettingsViewTest, AnUnstoredConfigurationKeepsItsIdUntilAClickStoresIt) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, "Summarise"), tool(kToolB, "Tone")};
        s.textSelectionCustomToolConfigs.clear();
        s.textSelectionSystemTools.clear();
    });
    TextSelectionSettingsModel model(storage, hotkeys, nullptr, std::nullopt, 9);
    const std::string custom = model.customToolConfig(TextSelectionScenario::general).id;
    const std::string system = model.systemTools(TextSelectionScenario::general).id;
    EXPECT_NE(custom, model.customToolConfig(TextSelectionScenario::chat).id);
    EXPECT_NE(system, model.systemTools(TextSelectionScenario::chat).id);
    EXPECT_TRUE(model.isCustomToolEnabled(TextSelectionScenario::general, kToolB)) << "every tool is on";
    EXPECT_TRUE(model.isSystemToolEnabled(TextSelectionScenario::chat, TextSelectionPresetAction::reply));
    setSettings([](AppSettings& s) { s.textSelectionPanelOpacity = 0.5; });
    EXPECT_EQ(model.customToolConfig(TextSelectionScenario::general).id, custom);
    EXPECT_EQ(model.systemTools(TextSelectionScenario::general).id, system);

    model.toggleCustomTool(TextSelectionScenario::general, kToolA);
    model.toggleSystemTool(TextSelectionScenario::general, TextSelectionPresetAction::explain);
    const auto* storedCustom = firstConfigOf(settings().textSelectionCustomToolConfigs, TextSelectionScenario::general);
    ASSERT_NE(storedCustom, nullptr);
    EXPECT_EQ(storedCustom->id, custom);
    EXPECT_EQ(storedCustom->enabledToolIDs, (std::vector<std::string>{kToolB}));
    EXPECT_FALSE(model.isCustomToolEnabled(TextSelectionScenario::general, kToolA));
    const auto* storedSystem = firstConfigOf(settings().textSelectionSystemTools, TextSelectionScenario::general);
    ASSERT_NE(storedSystem, nullptr);
    EXPECT_EQ(storedSystem->id, system);
}

TEST_F(TextSelectionSettingsViewTest, CountManagerButtonAndTheHotkeyRowWhilePaused) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, "A"), tool(kToolB, "B"), tool(kToolC, "C")};
        s.hotkeysEnabled = false;
    });
    TextSelectionSettingsView& view = showPage(HotkeyTarget::textSelectionToggle);
    EXPECT_EQ(view.customToolCount()->text(), QStringLiteral("3/9"));
    EXPECT_FALSE(view.hotkeySection()->isActive());
    EXPECT_DOUBLE_EQ(view.hotkeySection()->drawnOpacity(), 0.6);
    ASSERT_NE(view.hotkeyRow()->badge(), nullptr);  // "Updated": the dashboard points here
    EXPECT_TRUE(view.hotkeyRow()->badge()->isVisible());

    // Dimmed yet usable.
    click(view.hotkeyRow()->enabledSwitch());
    settle();
    EXPECT_FALSE(settings().textSelectionHotkeyEnabled);

    click(view.manageButton());
    EXPECT_EQ(toolManagerOpened, 1);

    setSettings([](AppSettings& s) { s.hotkeysEnabled = true; });
    settle();
    EXPECT_DOUBLE_EQ(view.hotkeySection()->drawnOpacity(), 1.0);
}

TEST_F(TextSelectionSettingsViewTest, ThePageInALightAndADarkLook) {
    setSettings([](AppSettings& s) {
        s.textSelectionCustomTools = {tool(kToolA, "Summarise", "✨"), tool(kToolB, "A rather long tool title to cut"),
                                      tool(kToolC, "Tone")};
        s.textSelectionCustomToolConfigs = normalizedCustomToolConfigs({}, s.textSelectionCustomTools);
        s.textSelectionCustomToolConfigs[0].enabledToolIDs = {kToolA, kToolC};
        s.textSelectionTranslateTarget = "ja";
    });
    for (const auto& [style, name] : {std::pair{DashboardThemeStyle::mist, "text-selection-page-light"},
                                      std::pair{DashboardThemeStyle::graphite, "text-selection-page-dark"}}) {
        setCurrentPalette(DashboardThemePalette::palette(style));
        TextSelectionSettingsView& view = showPage(HotkeyTarget::textSelectionToggle, QSize(640, 2300));
        auto* scroll = view.findChild<PageScroll*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_LE(scroll->column()->width(), scroll->viewport()->width());
        // Chips stay within their section; a long title is cut, not wrapped.
        TextSelectionScenarioSection* general = view.sections().front();
        for (ToolChip* chip : general->customChips()) {
            EXPECT_LE(chip->mapTo(general, QPoint(chip->width(), 0)).x(), general->width()) << name;
            EXPECT_EQ(chip->height(), general->customChips().front()->height());
        }
        saveScreenshot(*window, name);
    }
    // The long language list opens as one scrolling column that fits the screen.
    page->fillTranslationMenu();
    QMenu* menu = page->translationMenu();
    menu->popup(page->translationButton()->mapToGlobal(QPoint(0, page->translationButton()->height())));
    QApplication::processEvents();
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_LE(menu->height(), screen.height());
    EXPECT_LT(menu->width(), 2 * menu->actionGeometry(menu->actions()[2]).width());  // one column
    saveScreenshot(*menu, "text-selection-translation-menu");
    menu->hide();
}

TEST_F(TextSelectionSettingsViewTest, TheDashboardShowsThePageOnItsTab) {
    DashboardView dashboard(context(), DashboardTab::textSelection);
    dashboard.resize(920, 600);
    dashboard.show();
    settle();
    ASSERT_NE(dashboard.page(), nullptr);
    EXPECT_TRUE(qobject_cast<TextSelectionSettingsView*>(dashboard.page()) != nullptr ||
                dashboard.page()->findChild<TextSelectionSettingsView*>() != nullptr);
    saveScreenshot(dashboard, "dashboard-page-text-selection");
}

}  // namespace
}  // namespace corvanta
