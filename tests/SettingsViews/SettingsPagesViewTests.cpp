#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Dashboard/SettingsChangeRelay.h"
#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Input/HotkeyManager.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Input/Views/HotkeyRecorderField.h"
#include "Input/Views/InputHudPreviewBar.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Notes/NotesAccess.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "Platform/Fake/FakeSystemPermissions.h"
#include "Settings/Views/HotkeyPages.h"
#include "Settings/Views/InputSettingsPages.h"
#include "Settings/Views/NotchShadowPages.h"
#include "Settings/Views/PermissionCards.h"
#include "Settings/Views/SettingsPage.h"
#include "support/DashboardFixture.h"
#include "support/FakeImmersivePanelControl.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::DashboardFixture;
using testing::saveScreenshot;

class GrantedNotes final : public NotesAccess {
public:
    std::optional<AppleScriptFailure> checkAccess(std::string_view) override { return std::nullopt; }
};

class SettingsPagesViewTest : public testing::SurfaceViewTest, public DashboardFixture {
protected:
    DashboardContext context() {
        DashboardContext c;
        c.storage = storage;
        c.gateway = &gateway;
        c.hotkeys = &hotkeys;
        c.keyboardState = keyboard;
        c.loop = &loop;
        c.permissions = permissions;
        c.immersivePanel = panel;
        c.notesAccess = std::make_shared<GrantedNotes>();
        c.clearNotchConversations = [] {};
        return c;
    }
    // Shows a page in a window of the dashboard's page size and lets its start-up reads land.
    template <class Page>
    std::unique_ptr<QWidget> show(Page* page, QSize size = QSize(640, 560)) {
        auto window = std::make_unique<QWidget>();
        window->setPalette(windowPalette(currentPalette()));
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->resize(size);
        window->show();
        // The general page reads the permissions on a worker as it opens.
        if constexpr (std::is_same_v<Page, SettingsPageView>) {
            EXPECT_TRUE(loop.runUntil([&] { return page->model().permissions().has_value(); }, 5s));
        }
        settle();
        return window;
    }
    // Runs what the loop and Qt have queued: model changes, layouts, deferred deletes.
    void settle() {
        loop.runUntilIdle();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static std::vector<std::string> names(const std::vector<QWidget*>& blocks) {
        std::vector<std::string> result;
        for (QWidget* block : blocks) result.push_back(block->objectName().toStdString());
        return result;
    }
    // The narrowest the page's column can be.
    static int minimumWidthOf(QWidget* page) { return page->minimumSizeHint().width(); }
    static int columnsOf(const std::vector<QWidget*>& cells) {
        std::set<int> xs;
        for (QWidget* cell : cells) xs.insert(cell->x());
        return static_cast<int>(xs.size());
    }
    template <class T>
    static std::vector<QWidget*> widgets(const std::vector<T*>& items) {
        return std::vector<QWidget*>(items.begin(), items.end());
    }

    HotkeyManager hotkeys{loop};
    std::shared_ptr<FakeKeyboardState> keyboard = std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
    std::shared_ptr<FakeSystemPermissions> permissions = std::make_shared<FakeSystemPermissions>();
    std::shared_ptr<testing::FakeImmersivePanelControl> panel = std::make_shared<testing::FakeImmersivePanelControl>();
};

TEST_F(SettingsPagesViewTest, GeneralPageBlockOrderFollowsThePermissions) {
    const std::vector<std::string> bodyBlocks{"theme", "features", "inputHud", "storage", "mcp"};
    struct Case {
        const char* name;
        SystemPermissions::Statuses statuses;
        bool missing;
    };
    for (const Case& c : {Case{"settings-permissions-missing", {true, false, false}, true},
                          Case{"settings-permissions-granted", {true, true, true}, false}}) {
        SCOPED_TRACE(c.name);
        permissions->set(c.statuses);
        auto* page = new SettingsPageView(context());
        auto window = show(page, QSize(700, 2600));
        ASSERT_TRUE(loop.runUntil([&] { return page->model().permissions().has_value(); }, 5s));
        QApplication::processEvents();
        std::vector<std::string> expected = bodyBlocks;
        if (c.missing) {
            expected.insert(expected.begin(), "permissions");
        } else {
            expected.push_back("permissionsGroup");
        }
        EXPECT_EQ(names(page->visibleBlocks()), expected);
        EXPECT_EQ(page->permissionCards()[1]->isGranted(), c.statuses.screenRecording);
        saveScreenshot(*window, c.name);
    }
}

// The window opens with the focus on the page's first control, before the permission statuses are
// read; on a first start the guide then shows above it, and the focus moves to the guide's first
// control with its ring. Tab goes on within the guide (to its Next) before the page's cards. Focus
// the user moved stays where it is when the statuses are read again.
TEST_F(SettingsPagesViewTest, TheFocusAtThePagesStartMovesToTheGuideThatShowsAboveIt) {
    permissions->set({false, false, false});
    auto* page = new SettingsPageView(context());
    QWidget window;
    window.setPalette(windowPalette(currentPalette()));
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.resize(640, 560);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_FALSE(page->model().permissions().has_value()) << "the statuses were read before the window opened";
    // As the dashboard opens the page.
    QWidget* opening = firstTabStopIn(*page);
    ASSERT_EQ(opening, page->swatches().front());
    giveFocus(*opening, true);

    ASSERT_TRUE(loop.runUntil([&] { return page->model().permissions().has_value(); }, 5s));
    settle();
    PermissionsGuideCard* guide = page->guide();
    ASSERT_TRUE(guide->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), guide->openSettingsButton());
    EXPECT_TRUE(hasKeyboardFocus(*guide->openSettingsButton())) << "the ring does not show";
    saveScreenshot(window, "settings-first-start-focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), guide->nextButton());

    QSignalSpy read(&page->model(), &SettingsPageModel::changed);
    page->model().refreshPermissions();
    ASSERT_TRUE(loop.runUntil([&] { return read.count() > 0; }, 5s));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), guide->nextButton());
}

TEST_F(SettingsPagesViewTest, ThePermissionsHeadingGlowsInTheAccent) {
    auto* page = new SettingsPageView(context());
    auto window = show(page);
    const QList<QGraphicsDropShadowEffect*> glows = page->findChildren<QGraphicsDropShadowEffect*>();
    ASSERT_EQ(glows.size(), 1);
    EXPECT_EQ(glows[0]->parent()->parent()->objectName(), QStringLiteral("permissions"));
    EXPECT_EQ(glows[0]->blurRadius(), 12);
    EXPECT_EQ(glows[0]->offset(), QPointF(0, 0));
    EXPECT_EQ(glows[0]->color(), withOpacity(currentPalette().accent, 0.4));
}

TEST_F(SettingsPagesViewTest, SwatchColumnsAndTheHudCardFollowTheWidth) {
    auto* page = new SettingsPageView(context());
    auto window = show(page);
    struct Case {
        int width;
        int columns;
    };
    // As many columns of at least 180 (12 apart) as the grid's width holds.
    QWidget* grid = page->swatches().front()->parentWidget();
    for (const Case& c : {Case{440, 2}, Case{563, 2}, Case{564, 3}, Case{755, 3}, Case{756, 4}, Case{1200, 6}}) {
        for (int pass = 0; pass < 2; ++pass) {  // the scroll bar may come or go with the first
            window->resize(c.width + (window->width() - grid->width()), 700);
            settle();
        }
        ASSERT_EQ(grid->width(), c.width);
        EXPECT_EQ(columnsOf(widgets(page->swatches())), c.columns) << c.width;
    }
    InputHudCardView* hud = page->hudCard();
    window->resize(1400, 700);
    settle();
    EXPECT_FALSE(hud->isStacked());
    EXPECT_GE(hud->width(), hud->sideBySideWidth());
    window->resize(560, 700);
    settle();
    EXPECT_TRUE(hud->isStacked());
    EXPECT_GT(hud->preview()->y(), 0);
}

TEST_F(SettingsPagesViewTest, SheetsOpenInsideTheWindowAtTheirWidths) {
    auto* page = new SettingsPageView(context());
    auto window = show(page, QSize(900, 760));
    QTest::mouseClick(page->hudCard()->editLabelsButton(), Qt::LeftButton, {},
                      page->hudCard()->editLabelsButton()->rect().center());
    settle();
    ASSERT_NE(page->labelSheet(), nullptr);
    EXPECT_EQ(page->labelSheet()->card()->surfaceRect().width(), SettingsPageView::labelSheetWidth);
    saveScreenshot(*window, "settings-label-sheet");
    page->hudModel().setShowsLabelEditor(false);
    settle();
    EXPECT_EQ(page->labelSheet(), nullptr);

    QTest::mouseClick(page->hudCard()->generateButton(), Qt::LeftButton, {},
                      page->hudCard()->generateButton()->rect().center());
    settle();
    ASSERT_NE(page->generatorSheet(), nullptr);
    EXPECT_EQ(page->generatorSheet()->card()->surfaceRect().width(), SettingsPageView::generatorSheetWidth);
    QTest::keyClicks(page->generatorPrompt(), "waves");
    EXPECT_EQ(page->hudModel().generatorPrompt(), "waves");
    saveScreenshot(*window, "settings-generator-sheet");
}

TEST_F(SettingsPagesViewTest, UploadOpensAnImagePickerWhoseChoiceIsImported) {
    auto* page = new SettingsPageView(context());
    auto window = show(page, QSize(900, 760));
    QTest::mouseClick(page->hudCard()->uploadButton(), Qt::LeftButton, {},
                      page->hudCard()->uploadButton()->rect().center());
    QFileDialog* picker = page->imagePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(picker->mimeTypeFilters().contains(QStringLiteral("image/png")));
    const std::filesystem::path missing = folder.path() / "gone.png";
    emit picker->fileSelected(QString::fromStdString(missing.string()));
    ASSERT_TRUE(loop.runUntil([&] { return page->hudModel().statusMessage().has_value(); }, 5s));
    EXPECT_EQ(page->hudModel().statusMessage(), "Failed to import image.");
    picker->reject();
}

TEST_F(SettingsPagesViewTest, McpCardDimsWhileOffAndWarnsWithoutServers) {
    auto* page = new SettingsPageView(context());
    auto window = show(page, QSize(700, 2600));
    EXPECT_FALSE(page->mcpFields()->isEnabled());
    EXPECT_TRUE(page->mcpWarning()->isHidden());
    saveScreenshot(*window, "settings-mcp-off");
    QTest::mouseClick(page->mcpSwitch()->control(), Qt::LeftButton, {}, page->mcpSwitch()->control()->rect().center());
    settle();
    EXPECT_TRUE(settings().enableMCP);
    EXPECT_TRUE(page->mcpFields()->isEnabled());
    EXPECT_FALSE(page->mcpWarning()->isHidden());
    QTest::keyClicks(page->mcpServers()->editor(), "a.example");
    settle();
    EXPECT_EQ(gateway.settings()->mcpServersHeader, "a.example");
    EXPECT_TRUE(page->mcpWarning()->isHidden());
    saveScreenshot(*window, "settings-mcp-on");
}

TEST_F(SettingsPagesViewTest, HotkeysPageDimsWhilePausedButTheRecorderStillRecords) {
    auto* page = new HotkeysPageView(context(), HotkeyTarget::autoReply);
    auto window = show(page);
    QTest::mouseClick(page->masterSwitch(), Qt::LeftButton, {}, page->masterSwitch()->rect().center());
    settle();
    EXPECT_FALSE(settings().hotkeysEnabled);
    EXPECT_EQ(page->statusWord()->text(), QStringLiteral("Paused"));
    for (DimmableSection* group : page->groups()) EXPECT_FALSE(group->isActive());
    saveScreenshot(*window, "hotkeys-paused");
    HotkeyRecorderField* recorder = page->row(HotkeyTarget::cancel)->recorderField();
    QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
    EXPECT_TRUE(recorder->isRecording());
}

// The switches of the hotkey rows stand in one column, whatever chord each recorder shows, also
// after a chord of another width is set; the recorders keep to the cards' trailing edge.
TEST_F(SettingsPagesViewTest, HotkeyRowSwitchesStandInOneColumn) {
    auto* page = new HotkeysPageView(context(), HotkeyTarget::autoReply);
    auto window = show(page, QSize(920, 900));
    const auto columns = [&] {
        std::set<int> switches;
        std::set<int> recorderEnds;
        for (const HotkeyRowSpec& spec : HotkeysPageModel::rows()) {
            HotkeyCardRow* row = page->row(spec.target);
            switches.insert(row->enabledSwitch()->mapTo(page, QPoint(0, 0)).x());
            recorderEnds.insert(row->recorderField()->mapTo(page, QPoint(row->recorderField()->width(), 0)).x());
        }
        return std::pair{switches, recorderEnds};
    };
    std::set<int> widths;
    for (const HotkeyRowSpec& spec : HotkeysPageModel::rows())
        widths.insert(page->row(spec.target)->recorderField()->width());
    ASSERT_GT(widths.size(), 1u) << "the default chords are of different widths";
    EXPECT_EQ(columns().first.size(), 1u);
    EXPECT_EQ(columns().second.size(), 1u);
    saveScreenshot(*window, "hotkeys-switch-column");

    // A wider chord than any before, then a narrower one.
    namespace m = hotkey_modifier;
    for (const HotkeyConfig chord :
         {HotkeyConfig{111, m::command | m::option | m::shift | m::control}, HotkeyConfig{1, m::command}}) {
        change([chord](AppSettings& s) { s.cancelHotkey = chord; });
        settle();
        QApplication::processEvents();
        EXPECT_EQ(columns().first.size(), 1u) << chord.displayString();
    }
}

// The bordered hotkey row of a page keeps to the width of the glass cards around it: its card's
// edges are theirs.
TEST_F(SettingsPagesViewTest, HotkeyRowsKeepToTheCardsWidth) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"text input", [&] { return new InputSettingsPage(InputSettingsPage::Kind::textInput, context(), {}); }},
        {"voice dictation",
         [&] { return new InputSettingsPage(InputSettingsPage::Kind::voiceDictation, context(), {}); }},
        {"voice input", [&] { return new InputSettingsPage(InputSettingsPage::Kind::voiceInput, context(), {}); }},
        {"mini window", [&] { return new ImmersivePageView(context(), HotkeyTarget::immersive); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* page = c.make();
        auto window = show(page, QSize(760, 900));
        auto* row = page->findChild<HotkeyCardRow*>();
        auto* header = page->findChild<VoiceHeaderCard*>();
        ASSERT_NE(row, nullptr);
        ASSERT_NE(header, nullptr);
        const QRectF card = row->cardRect().translated(row->mapTo(page, QPoint(0, 0)));
        const QRectF glass = header->surfaceRect().translated(header->mapTo(page, QPoint(0, 0)));
        EXPECT_EQ(card.left(), glass.left());
        EXPECT_EQ(card.width(), glass.width());
        saveScreenshot(*window, std::string("hotkey-row-width-") + c.name);
    }
}

TEST_F(SettingsPagesViewTest, MiniWindowPageFollowsThePanel) {
    auto* page = new ImmersivePageView(context(), HotkeyTarget::immersive);
    auto window = show(page);
    EXPECT_FALSE(page->windowSwitch()->isOn());
    panel->setActiveElsewhere(true);
    EXPECT_TRUE(page->windowSwitch()->isOn());
    EXPECT_EQ(page->opacitySlider()->valueText(), QStringLiteral("60%"));
    saveScreenshot(*window, "mini-window");
}

TEST_F(SettingsPagesViewTest, NotchPageDimsItsSectionsWhileTheIslandIsOff) {
    change([](AppSettings& s) { s.notchIslandEnabled = false; });
    auto* page = new NotchIslandPageView(context());
    auto window = show(page, QSize(640, 1600));
    for (DimmableSection* section : page->sections()) EXPECT_FALSE(section->isActive());
    EXPECT_TRUE(page->masterSwitch()->isEnabled());
    saveScreenshot(*window, "notch-island-off");
    QTest::mouseClick(page->masterSwitch()->control(), Qt::LeftButton, {},
                      page->masterSwitch()->control()->rect().center());
    settle();
    for (DimmableSection* section : page->sections()) EXPECT_TRUE(section->isActive());
    struct Case {
        int width;
        int columns;
    };
    // Cells of at least 220, 12 apart.
    QWidget* grid = page->moduleCards().front()->parentWidget();
    for (const Case& c : {Case{451, 1}, Case{452, 2}, Case{683, 2}, Case{684, 3}}) {
        for (int pass = 0; pass < 2; ++pass) {
            window->resize(c.width + (window->width() - grid->width()), 1600);
            settle();
        }
        ASSERT_EQ(grid->width(), c.width);
        EXPECT_EQ(columnsOf(widgets(page->moduleCards())), c.columns) << c.width;
    }
    QTest::mouseClick(page->requestAccessButton(), Qt::LeftButton, {}, page->requestAccessButton()->rect().center());
    ASSERT_TRUE(loop.runUntil([&] { return !page->model().isRequestingNotesPermission(); }, 5s));
    QApplication::processEvents();
    EXPECT_EQ(page->statusBadge()->text(), QStringLiteral("Granted"));
    saveScreenshot(*window, "notch-island-on");
}

TEST_F(SettingsPagesViewTest, PagesFitTheDashboardsNarrowestPageArea) {
    // The dashboard's page area at its smallest window; no page may force a wider column.
    for (QWidget* page : std::vector<QWidget*>{new SettingsPageView(context()), new NotchIslandPageView(context()),
                                               new ShadowPageView(context()), new HotkeysPageView(context(), {}),
                                               new ImmersivePageView(context(), {})}) {
        auto window = show(page, QSize(480, 700));
        auto* scroll = page->findChild<PageScroll*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_LE(scroll->column()->width(), scroll->viewport()->width()) << page->metaObject()->className();
    }
}

TEST_F(SettingsPagesViewTest, TheDashboardShowsEachPageInItsPanel) {
    DashboardView view(context(), DashboardTab::settings);
    view.resize(920, 600);
    view.show();
    const std::vector<std::pair<DashboardTab, const char*>> tabs{{DashboardTab::settings, "settings"},
                                                                 {DashboardTab::hotkeys, "hotkeys"},
                                                                 {DashboardTab::immersive, "immersive"},
                                                                 {DashboardTab::notchIsland, "notch-island"},
                                                                 {DashboardTab::shadow, "vodiro"}};
    for (const auto& [tab, name] : tabs) {
        view.model().select(tab);
        settle();
        ASSERT_NE(view.page(), nullptr) << name;
        EXPECT_EQ(view.page()->objectName(), QString()) << name;  // not the placeholder
        EXPECT_NE(view.page()->findChild<PageScroll*>(), nullptr) << name;
        saveScreenshot(view, std::string("dashboard-page-") + name);
    }
}

// Every page's scroll content ends with its last block and the column's bottom inset: scrolling
// to the end shows the last card, not empty space under it, in a small window and a wide one.
TEST_F(SettingsPagesViewTest, EveryPageEndsAtItsLastBlock) {
    std::vector<DashboardTab> tabs{DashboardTab::profile};
    for (const SidebarEntry& entry : sidebarEntries()) tabs.push_back(entry.tab);
    for (const QSize size : {QSize(920, 600), QSize(1400, 900)}) {
        DashboardView view(context(), DashboardTab::settings);
        view.resize(size);
        view.show();
        for (const DashboardTab tab : tabs) {
            const std::string name = dashboardTabTitle(tab) + " at " + std::to_string(size.width());
            SCOPED_TRACE(name);
            view.model().select(tab);
            if (auto* general = qobject_cast<SettingsPageView*>(view.page())) {
                EXPECT_TRUE(loop.runUntil([&] { return general->model().permissions().has_value(); }, 5s));
            }
            settle();
            QApplication::processEvents();
            if (view.page()->objectName() == QStringLiteral("placeholderPage")) continue;
            auto* scroll = qobject_cast<PageScroll*>(view.page());
            if (scroll == nullptr) scroll = view.page()->findChild<PageScroll*>();
            if (scroll == nullptr) {
                ADD_FAILURE() << "the page does not scroll in a page scroll";
                continue;
            }
            int lastBottom = 0;
            for (QWidget* block : scroll->column()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (block->isVisible()) lastBottom = std::max(lastBottom, block->geometry().bottom() + 1);
            }
            const int end = lastBottom + scroll->columnLayout()->contentsMargins().bottom();
            EXPECT_LE(scroll->column()->height(), std::max(end, scroll->viewport()->height()))
                << "the content ends at " << end;
            saveScreenshot(view, "page-end-" + dashboardTabTitle(tab) + "-" + std::to_string(size.width()));
        }
    }
}

// The width of a grid card's title block as the dashboard is designed: the window less the 232 px
// sidebar, the page panel's 16 px and the page's 24 px on each side, shared by as many cells of at
// least `minimumCell` px (12 px apart) as fit; in each card 16 px of padding and a 36 px badge on
// the left, 16 px on either side of the title block and 48 px kept for the switch on the right.
double designedTitleBlockWidth(int windowWidth, int minimumCell) {
    const int width = windowWidth - 232 - 2 * 16 - 2 * 24;
    const int columns = std::max(1, (width + 12) / (minimumCell + 12));
    const int cell = (width - 12 * (columns - 1)) / columns;
    return cell - (16 + 36 + 16) - (16 + 16 + 48);
}

// The Vodiro feature and island module titles (one line, shrinking to 85 % before they elide) and
// the dictation processing subtitles (at most two lines) show whole wherever the designed card has
// room for them, in a small window and a wide one, in a light look and a dark one.
TEST_F(SettingsPagesViewTest, GridCardTextsShowWholeWhereTheDesignedCardHoldsThem) {
    for (const auto& [look, size] : {std::pair{"mist", QSize(920, 600)}, std::pair{"mist", QSize(1400, 900)},
                                     std::pair{"noir", QSize(920, 600)}, std::pair{"noir", QSize(1400, 900)}}) {
        const std::string name = std::string(look) + "-" + std::to_string(size.width());
        SCOPED_TRACE(name);
        change([look = look](AppSettings& settings) { settings.dashboardThemeStyle = look; });
        DashboardView view(context(), DashboardTab::shadow);
        view.resize(size);
        view.show();
        settle();
        auto* vodiro = qobject_cast<ShadowPageView*>(view.page());
        if (vodiro == nullptr) vodiro = view.page()->findChild<ShadowPageView*>();
        ASSERT_NE(vodiro, nullptr);
        const double titleRoom = designedTitleBlockWidth(size.width(), 220);
        const auto expectTitlesWhole = [&](const std::vector<SettingCardToggle*>& cards) {
            for (const SettingCardToggle* card : cards) {
                const ShrinkingLabel* title = card->titleLabel();
                const QString designed =
                    fittedText(title->text(), avenirNextFont(14, QFont::DemiBold), titleRoom, 0.85).text;
                if (designed == title->text()) {
                    EXPECT_EQ(title->shownText().toStdString(), title->text().toStdString())
                        << "at " << title->width() << " px";
                }
            }
        };
        expectTitlesWhole(vodiro->featureCards());
        vodiro->findChild<PageScroll*>()->ensureWidgetVisible(vodiro->featureCards().back(), 0, 0);
        settle();
        saveScreenshot(view, "grid-cards-vodiro-" + name);

        view.model().select(DashboardTab::voiceDictation);
        settle();
        auto* dictation = qobject_cast<InputSettingsPage*>(view.page());
        if (dictation == nullptr) dictation = view.page()->findChild<InputSettingsPage*>();
        ASSERT_NE(dictation, nullptr);
        const double subtitleRoom = designedTitleBlockWidth(size.width(), 280);
        for (const SettingCardToggle* card :
             {dictation->correctToggle(), dictation->formatToggle(), dictation->polishToggle()}) {
            const WrappedLabel* subtitle = card->subtitleLabel();
            const QFont& font = dashboardCardSubtitleFont();
            const int max = std::numeric_limits<int>::max();
            if (wrappedLines(subtitle->text(), font, subtitleRoom, max).size() <= 2) {
                EXPECT_LE(wrappedLines(subtitle->text(), font, subtitle->width(), max).size(), 2)
                    << subtitle->text().toStdString() << " at " << subtitle->width();
            }
        }
        dictation->ensureWidgetVisible(dictation->polishToggle(), 0, 0);
        settle();
        saveScreenshot(view, "grid-cards-dictation-" + name);

        view.model().select(DashboardTab::notchIsland);
        settle();
        auto* notch = qobject_cast<NotchIslandPageView*>(view.page());
        if (notch == nullptr) notch = view.page()->findChild<NotchIslandPageView*>();
        ASSERT_NE(notch, nullptr);
        expectTitlesWhole(notch->moduleCards());
        saveScreenshot(view, "grid-cards-notch-" + name);
    }
}

// The colour wells' captions and the server field's placeholder show whole in the dashboard, in
// a small window and a wide one.
TEST_F(SettingsPagesViewTest, HudColourCaptionsAndTheServerPlaceholderShowWhole) {
    for (const QSize size : {QSize(920, 600), QSize(1400, 900)}) {
        SCOPED_TRACE(size.width());
        DashboardView view(context(), DashboardTab::settings);
        view.resize(size);
        view.show();
        auto* page = qobject_cast<SettingsPageView*>(view.page());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(loop.runUntil([&] { return page->model().permissions().has_value(); }, 5s));
        settle();
        for (const auto field : {InputHudEditorModel::ColorField::background, InputHudEditorModel::ColorField::text,
                                 InputHudEditorModel::ColorField::glow}) {
            auto* caption = page->hudCard()->colorWell(field)->parentWidget()->findChild<ShrinkingLabel*>();
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->shownText(), caption->text());
            EXPECT_EQ(caption->fittedFont(), dashboardCaptionFont()) << caption->text().toStdString();
        }
        LabeledMultilineField* servers = page->mcpServers();
        ASSERT_TRUE(servers->showsPlaceholder());
        WrappedLabel* placeholder = servers->placeholder();
        EXPECT_EQ(placeholder->linesAt(placeholder->width()), placeholder->text().split(QLatin1Char('\n')));
        const QRect editor = servers->editor()->geometry();
        EXPECT_LE(placeholder->geometry().right(), editor.right());
        EXPECT_LE(placeholder->geometry().bottom(), editor.bottom());
        saveScreenshot(*page->hudCard(), "hud-colours-" + std::to_string(size.width()));
        saveScreenshot(*servers, "mcp-servers-" + std::to_string(size.width()));
    }
}

// Whether a widget that takes the focus has something to operate: an action other than taking the
// focus (on itself or on its parts, as a segmented control's segments), a text to edit or a value.
bool operable(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) return false;
    if (accessible->editableTextInterface() != nullptr || accessible->valueInterface() != nullptr) return true;
    const auto acts = [](QAccessibleInterface* item) {
        QAccessibleActionInterface* actions = item != nullptr ? item->actionInterface() : nullptr;
        if (actions == nullptr) return false;
        const QStringList names = actions->actionNames();
        return std::any_of(names.begin(), names.end(),
                           [](const QString& name) { return name != QAccessibleActionInterface::setFocusAction(); });
    };
    if (acts(accessible)) return true;
    for (int i = 0; i < accessible->childCount(); ++i) {
        if (acts(accessible->child(i))) return true;
    }
    return false;
}

// What the focus ring adds to the window, from the window drawn with `widget` focused by the
// keyboard and without the focus, near the widget: the ring lies along the outline of the area
// that changed (the widget's own or a frame's round it), and counted are the pixels of that band
// that stand out by 3:1 from the control (its commonest colour just inside the ring) and from what
// lies around it (the commonest colour just outside).
struct RingContrast {
    int againstControl = 0;
    int againstBackground = 0;
    int perimeter = 0;
};

RingContrast ringOf(QWidget& window, QWidget* widget) {
    // Around the widget, with room for a frame round it.
    const QRect region =
        QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()).adjusted(-24, -24, 24, 24) & window.rect();
    const QImage focused = window.grab(region).toImage().convertToFormat(QImage::Format_RGB32);
    widget->clearFocus();
    QApplication::processEvents();
    const QImage plain = window.grab(region).toImage().convertToFormat(QImage::Format_RGB32);
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const auto differs = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >
               15;
    };
    QRect area;
    for (int y = 0; y < focused.height(); ++y) {
        const auto* now = reinterpret_cast<const QRgb*>(focused.constScanLine(y));
        const auto* before = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        for (int x = 0; x < focused.width(); ++x) {
            if (differs(now[x], before[x])) area |= QRect(x, y, 1, 1);
        }
    }
    RingContrast ring;
    if (area.isEmpty()) return ring;
    // The commonest colour along a rectangle's outline, within the image.
    const auto commonest = [&plain](const QRect& outline) {
        std::map<QRgb, int> counts;
        for (int y = outline.top(); y <= outline.bottom(); ++y) {
            for (int x = outline.left(); x <= outline.right(); ++x) {
                const bool edge =
                    y == outline.top() || y == outline.bottom() || x == outline.left() || x == outline.right();
                if (edge && plain.rect().contains(x, y)) ++counts[plain.pixel(x, y)];
            }
        }
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return most == counts.end() ? QColor() : QColor(most->first);
    };
    const QColor control = commonest(area.adjusted(6, 6, -6, -6));
    const QColor background = commonest(area.adjusted(-2, -2, 2, 2));
    ring.perimeter = 2 * (area.width() + area.height());
    // The ring's band: the changed area's outline, as wide as the ring.
    const QRect inner = area.adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inner.contains(x, y)) continue;
            const QColor now = focused.pixelColor(x, y);
            if (contrastRatio(now, control) >= 3) ++ring.againstControl;
            if (contrastRatio(now, background) >= 3) ++ring.againstBackground;
        }
    }
    return ring;
}

// Tab walks every page of the dashboard, in a light and a dark look: every Tab stop is a control
// to operate, and it shows a ring that stands out by at least 3:1 from the control and from the
// page around it (a ring at least one pixel wide all round).
TEST_F(SettingsPagesViewTest, EveryTabStopOperatesSomethingAndShowsARingThatStandsOut) {
    std::vector<DashboardTab> tabs;
    for (const SidebarEntry& entry : sidebarEntries()) tabs.push_back(entry.tab);
    tabs.push_back(DashboardTab::profile);
    for (const char* look : {"mist", "graphite"}) {
        change([&](AppSettings& settings) { settings.dashboardThemeStyle = look; });
        for (DashboardTab tab : tabs) {
            SCOPED_TRACE(std::string(look) + " " + dashboardTabTitle(tab));
            DashboardView view(context(), tab);
            view.resize(920, 600);
            view.show();
            QApplication::setActiveWindow(&view);
            if (auto* general = qobject_cast<SettingsPageView*>(view.page())) {
                EXPECT_TRUE(loop.runUntil([&] { return general->model().permissions().has_value(); }, 5s));
            }
            settle();
            std::set<QWidget*> seen;
            for (int step = 0; step < 400; ++step) {
                QWidget* from = QApplication::focusWidget();
                QTest::keyClick(from != nullptr ? from : &view, Qt::Key_Tab);
                settle();
                QWidget* focused = QApplication::focusWidget();
                if (focused == nullptr || !seen.insert(focused).second) break;
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused);
                const std::string name =
                    focused->metaObject()->className() + std::string(" \"") +
                    (accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : "") + "\"";
                EXPECT_TRUE(operable(focused)) << name << " takes the focus but has nothing to operate";
                const RingContrast ring = ringOf(view, focused);
                EXPECT_GE(ring.againstControl, ring.perimeter) << name << ": no ring that stands out from the control";
                EXPECT_GE(ring.againstBackground, ring.perimeter) << name << ": no ring that stands out from the page";
            }
            EXPECT_GT(seen.size(), 3u) << "Tab reaches the controls";
        }
    }
}

// Tab from the top bar into the general page lands on a control in view, whether the page was
// scrolled down (after a click on its sidebar item) or not; so does Shift+Tab into its end from the
// sidebar, the page scrolled to its top. In a light and a dark look, at the smallest window.
TEST_F(SettingsPagesViewTest, TabIntoAScrolledPageLandsOnAControlInView) {
    struct Case {
        const char* name;
        bool scrolledDown;
        bool backwards;
    };
    const Case cases[] = {{"tab-from-top-bar-scrolled", true, false},
                          {"tab-from-top-bar", false, false},
                          {"shift-tab-from-sidebar", false, true}};
    for (const char* look : {"mist", "noir"}) {
        change([&](AppSettings& settings) { settings.dashboardThemeStyle = look; });
        DashboardView view(context(), DashboardTab::settings);
        view.resize(920, 600);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        auto* general = qobject_cast<SettingsPageView*>(view.page());
        ASSERT_NE(general, nullptr);
        EXPECT_TRUE(loop.runUntil([&] { return general->model().permissions().has_value(); }, 5s));
        settle();
        auto* scroll = general->findChild<PageScroll*>();
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 1000) << "a long page";
        SidebarButton* item = view.sidebar()->buttonFor(DashboardTab::settings);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(look) + " " + c.name);
            bar->setValue(c.scrolledDown ? bar->maximum() : 0);
            // The focus starts outside the page: on the page's sidebar item (as a click would put
            // it), or on the first item to go back from.
            if (c.backwards) {
                view.sidebar()->tabButtons().front()->setFocus(Qt::TabFocusReason);
            } else {
                item->setFocus(Qt::MouseFocusReason);
            }
            settle();
            // Tab (or Shift+Tab) until the focus enters the page.
            for (int step = 0; step < 40 && !scroll->isAncestorOf(QApplication::focusWidget()); ++step) {
                QWidget* from = QApplication::focusWidget();
                QTest::keyClick(from != nullptr ? from : &view, Qt::Key_Tab,
                                c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
            }
            settle();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(scroll->isAncestorOf(focused)) << "the focus never entered the page";
            const QRect shown(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
                << focused->accessibleName().toStdString() << " at " << shown.y() << ", the viewport "
                << scroll->viewport()->height() << " high";
            saveScreenshot(view, std::string("settings-") + c.name + "-" + look);
        }
    }
}

// A change of look restyles the open page, the top bar and the help modal in place; each must then
// look exactly as one built afresh in the new look (no colour of the old look left behind).
TEST_F(SettingsPagesViewTest, ALookChangedInPlaceMatchesAFreshBuildOnEveryPage) {
    DashboardContext shared = context();
    shared.changes = std::make_shared<SettingsChangeRelay>(*storage, loop);
    // The parts compared: the page, the top bar and, when open, the help modal.
    const auto parts = [this](DashboardView& view) {
        // The general page reads the permissions on a worker as it opens; its length follows them.
        if (auto* general = qobject_cast<SettingsPageView*>(view.page())) {
            EXPECT_TRUE(loop.runUntil([&] { return general->model().permissions().has_value(); }, 5s));
        }
        settle();
        // The HUD preview's glow turns with time: both are drawn at one moment.
        for (auto* preview : view.page()->findChildren<InputHudPreviewBar*>()) preview->setClock([] { return 0.0; });
        std::vector<std::pair<std::string, QImage>> images{{"page", view.page()->grab().toImage()},
                                                           {"top bar", view.topBar()->grab().toImage()}};
        if (view.helpModal() != nullptr) images.emplace_back("help", view.helpModal()->grab().toImage());
        return images;
    };
    const auto open = [&](DashboardTab tab, bool help) {
        auto view = std::make_unique<DashboardView>(shared, tab);
        view->resize(1000, 1500);
        view->show();
        view->model().setShowingHelp(help);
        return view;
    };
    struct Case {
        DashboardTab tab;
        bool help;
    };
    std::vector<Case> cases;
    for (const SidebarEntry& entry : sidebarEntries()) cases.push_back({entry.tab, false});
    cases.push_back({DashboardTab::profile, false});
    cases.push_back({DashboardTab::settings, true});
    // From a dark look to a light one and back.
    for (const auto& [from, to] : {std::pair{"ocean", "mist"}, std::pair{"lumen", "noir"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(dashboardTabTitle(c.tab) + (c.help ? " with help" : "") + " from " + from + " to " + to);
            change([&](AppSettings& settings) { settings.dashboardThemeStyle = from; });
            auto restyled = open(c.tab, c.help);
            settle();
            change([&](AppSettings& settings) { settings.dashboardThemeStyle = to; });
            ASSERT_NE(restyled->page(), nullptr);
            const auto changed = parts(*restyled);
            restyled.reset();
            auto fresh = open(c.tab, c.help);
            const auto built = parts(*fresh);
            ASSERT_EQ(changed.size(), built.size());
            for (std::size_t i = 0; i < built.size(); ++i) {
                const QImage& a = changed[i].second;
                const QImage& b = built[i].second;
                ASSERT_EQ(a.size(), b.size()) << changed[i].first;
                const QRect area = testing::differingArea(a, b);
                EXPECT_TRUE(area.isEmpty()) << changed[i].first << " differs in " << area.x() << "," << area.y() << " "
                                            << area.width() << "x" << area.height();
                if (!area.isEmpty()) {
                    saveScreenshot(a, "restyled-" + changed[i].first + "-" + dashboardTabTitle(c.tab));
                    saveScreenshot(b, "fresh-" + changed[i].first + "-" + dashboardTabTitle(c.tab));
                }
            }
        }
    }
}

// The wheel over a slider the pointer passes scrolls the page and leaves the setting alone; a
// slider with the keyboard focus takes the wheel.
TEST_F(SettingsPagesViewTest, TheWheelOverAnUnfocusedSliderScrollsThePage) {
    const auto wheelOver = [](QSlider& slider) {
        const QPointF centre = QRectF(slider.rect()).center();
        QWheelEvent wheel(centre, slider.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
    };
    auto* miniWindow = new ImmersivePageView(context(), {});
    auto* general = new SettingsPageView(context());
    const std::vector<std::tuple<const char*, QWidget*, std::function<QSlider*()>>> cases{
        {"mini window opacity", miniWindow, [miniWindow] { return miniWindow->opacitySlider()->slider(); }},
        {"input HUD opacity", general, [general] { return general->hudCard()->opacitySlider(); }}};
    for (const auto& [name, page, sliderOf] : cases) {
        SCOPED_TRACE(name);
        auto window = show(page, QSize(640, 420));
        QSlider* slider = sliderOf();
        auto* scroll = page->findChild<PageScroll*>();
        ASSERT_NE(scroll, nullptr);
        scroll->ensureWidgetVisible(slider);
        settle();
        QScrollBar* bar = scroll->verticalScrollBar();
        const int position = bar->value();
        ASSERT_LT(position, bar->maximum());
        const int value = slider->value();
        ASSERT_FALSE(slider->hasFocus());
        wheelOver(*slider);
        EXPECT_EQ(slider->value(), value);
        EXPECT_GT(bar->value(), position);

        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        slider->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(slider->hasFocus());
        const int scrolled = bar->value();
        wheelOver(*slider);
        EXPECT_NE(slider->value(), value);
        EXPECT_EQ(bar->value(), scrolled);
    }
}

TEST_F(SettingsPagesViewTest, VodiroPageShowsTheWorkspaceAndItsCards) {
    auto* page = new ShadowPageView(context());
    auto window = show(page, QSize(760, 1000));
    EXPECT_EQ(page->workspaceLabel()->text(), QStringLiteral("Default (App workspace)"));
    EXPECT_FALSE(page->resetButton()->isEnabled());
    EXPECT_EQ(columnsOf(widgets(page->featureCards())), 3);
    saveScreenshot(*window, "vodiro");
    change([](AppSettings& s) { s.coworkWorkspacePath = "/srv/work"; });
    EXPECT_EQ(page->workspaceLabel()->text(), QStringLiteral("/srv/work"));
    EXPECT_TRUE(page->resetButton()->isEnabled());
}

}  // namespace
}  // namespace corvanta
