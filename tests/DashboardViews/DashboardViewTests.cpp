#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Dashboard/DashboardActions.h"
#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/StarfieldBackground.h"
#include "support/DashboardFixture.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::DashboardFixture;
using testing::saveScreenshot;

class CountingActions : public DashboardActions {
public:
    void openFeatureDemo() override { ++demos; }
    void checkForUpdates() override { ++updateChecks; }
    int demos = 0;
    int updateChecks = 0;
};

// Pages that name the tab they were built for.
DashboardPageTable namedPages() {
    DashboardPageTable pages;
    for (DashboardTab tab : kAllDashboardTabs) {
        if (tab == DashboardTab::desktopPet) continue;
        pages[tab] = [](DashboardTab shown, const DashboardContext& context, std::optional<HotkeyTarget>) {
            QWidget* page = placeholderPage(shown, context);
            page->setObjectName(QString::fromStdString(dashboardTabTitle(shown)));
            return page;
        };
    }
    return pages;
}

class DashboardViewTest : public testing::SurfaceViewTest, public DashboardFixture {
protected:
    DashboardContext context() {
        DashboardContext context;
        context.storage = storage;
        context.gateway = &gateway;
        context.actions = &actions;
        return context;
    }
    std::unique_ptr<DashboardView> open(DashboardTab tab = DashboardTab::settings,
                                        DashboardPageTable pages = namedPages()) {
        auto view = std::make_unique<DashboardView>(context(), tab, std::move(pages));
        view->resize(920, 600);
        view->show();
        return view;
    }
    static QRect geometryIn(const QWidget* widget, const QWidget* ancestor) {
        return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
    }
    static void flushDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CountingActions actions;
};

// ---- Geometry ---------------------------------------------------------------------------------

TEST_F(DashboardViewTest, SidebarColumnGroupsAndProfileFoot) {
    auto view = open();
    DashboardSidebar* sidebar = view->sidebar();
    EXPECT_EQ(geometryIn(sidebar, view.get()), QRect(0, 0, 232, 600));

    const auto& buttons = sidebar->tabButtons();
    ASSERT_EQ(buttons.size(), sidebarEntries().size());
    EXPECT_EQ(geometryIn(buttons.front(), sidebar).top(), 48);
    std::vector<std::string> titles;
    for (SidebarButton* button : buttons) titles.push_back(button->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Text Selection", "Text Input", "Hotkeys", "Voice Input",
                                                "Voice Dictation", "Providers", "History", "Notch Island",
                                                "Mini Window", "Vodiro", "Settings"}));

    // Items run top to bottom; a divider lies exactly between the last item of a group and the
    // first of the next, and nowhere else.
    const std::vector<std::size_t> groupStarts = {3, 5, 7, 10};
    ASSERT_EQ(sidebar->dividers().size(), groupStarts.size());
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        const QRect previous = geometryIn(buttons[i - 1], sidebar);
        const QRect next = geometryIn(buttons[i], sidebar);
        const auto group = std::find(groupStarts.begin(), groupStarts.end(), i);
        if (group == groupStarts.end()) {
            EXPECT_EQ(next.top() - previous.bottom() - 1, 4) << "spacing before item " << i;
        } else {
            const QRect divider = geometryIn(sidebar->dividers()[std::size_t(group - groupStarts.begin())], sidebar);
            EXPECT_EQ(divider.top(), previous.bottom() + 1) << "divider before item " << i;
            EXPECT_EQ(next.top(), divider.bottom() + 1) << "divider before item " << i;
        }
    }

    const QRect profile = geometryIn(sidebar->profileButton(), sidebar);
    EXPECT_EQ(profile.left(), 14);
    EXPECT_EQ(sidebar->width() - 1 - profile.right(), 14);
    EXPECT_EQ(sidebar->height() - 1 - profile.bottom(), 18);
}

TEST_F(DashboardViewTest, TopBarControlsSitAtItsRightEndAndThePageIsInsetInItsPanel) {
    auto view = open();
    DashboardTopBar* bar = view->topBar();
    EXPECT_EQ(geometryIn(bar, view.get()).left(), 232);
    EXPECT_EQ(bar->width(), 920 - 232);

    const std::vector<QWidget*> controls = {bar->modelPreferenceControl(), bar->languageButton(), bar->demoButton(),
                                            bar->updateButton()};
    for (std::size_t i = 1; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i]->geometry().left() - controls[i - 1]->geometry().right() - 1, 12) << i;
    }
    EXPECT_EQ(bar->width() - 1 - controls.back()->geometry().right(), 24);
    EXPECT_EQ(bar->modelPreferenceControl()->picker()->width(), 220);
    EXPECT_GE(bar->languageButton()->width(), 110);
    const int tallest = bar->modelPreferenceControl()->height();
    EXPECT_EQ(bar->height(), 14 + tallest + 12);

    // The page area is what the bar leaves; the panel's surface is inset 16 in it.
    QWidget* area = view->pageArea();
    EXPECT_EQ(geometryIn(area, view.get()), QRect(232, bar->height(), 920 - 232, 600 - bar->height()));
    ASSERT_NE(view->pagePanel(), nullptr);
    const QRect surface = view->pagePanel()->surfaceRect().toRect().translated(view->pagePanel()->pos());
    EXPECT_EQ(surface, area->rect().adjusted(16, 16, -16, -16));
    EXPECT_EQ(geometryIn(view->page(), area), surface);
}

// ---- Page switch ------------------------------------------------------------------------------

TEST_F(DashboardViewTest, EachSidebarItemShowsItsPageAndDestroysThePreviousOne) {
    auto view = open();
    QPointer<QWidget> previous = view->page();
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->objectName(), "Settings");
    for (const SidebarEntry& entry : sidebarEntries()) {
        if (entry.tab == DashboardTab::settings) continue;
        SidebarButton* button = view->sidebar()->buttonFor(entry.tab);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(view->model().selection(), entry.tab);
        ASSERT_NE(view->page(), nullptr);
        EXPECT_EQ(view->page()->objectName().toStdString(), dashboardTabTitle(entry.tab));
        EXPECT_TRUE(previous.isNull()) << dashboardTabTitle(entry.tab);
        for (SidebarButton* other : view->sidebar()->tabButtons()) {
            EXPECT_EQ(other->isSelected(), other == button);
            // Assistive tools read the same: page tabs, the page's own selected.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(other);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::PageTab);
            EXPECT_EQ(face->state().selected, other == button);
        }
        previous = view->page();
    }

    ProfileSidebarButton* profile = view->sidebar()->profileButton();
    QTest::mouseClick(profile, Qt::LeftButton, {}, profile->rect().center());
    EXPECT_EQ(view->model().selection(), DashboardTab::profile);
    EXPECT_EQ(view->page()->objectName(), "Profile");
    EXPECT_TRUE(previous.isNull());
    for (SidebarButton* button : view->sidebar()->tabButtons()) {
        EXPECT_FALSE(button->isSelected());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->state().selected);
    }
}

TEST_F(DashboardViewTest, PlaceholderPagesNameTheirTab) {
    auto view = open(DashboardTab::history, defaultDashboardPages());
    std::vector<QString> texts;
    for (QLabel* label : view->page()->findChildren<QLabel*>()) texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{"History", "This page is not available yet."}));
}

TEST_F(DashboardViewTest, DesktopPetShowsNothingUntilTheDashboardAppears) {
    DashboardView view(context(), DashboardTab::desktopPet, namedPages());
    view.resize(920, 600);
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_EQ(view.pagePanel(), nullptr);
    view.show();
    EXPECT_EQ(view.model().selection(), DashboardTab::notchIsland);
    ASSERT_NE(view.page(), nullptr);
    EXPECT_EQ(view.page()->objectName(), "Notch Island");
    EXPECT_TRUE(view.sidebar()->buttonFor(DashboardTab::notchIsland)->isSelected());
}

// ---- Rebuilds ---------------------------------------------------------------------------------

// A change of the look keeps every part and the dashboard's state, repainted in the new colours;
// only a page that takes its colours when built is built again, once the handler has returned.
TEST_F(DashboardViewTest, ThemeChangeRestylesEveryPartInPlace) {
    DashboardPageTable pages = namedPages();
    pages[DashboardTab::history] = [](DashboardTab shown, const DashboardContext& context,
                                      std::optional<HotkeyTarget>) {
        QWidget* page = placeholderPage(shown, context);
        markBuiltForLook(*page);
        return page;
    };
    auto view = open(DashboardTab::hotkeys, pages);
    view->model().setShowingHelp(true);
    QPointer<QWidget> root = view->contentRoot();
    QPointer<QWidget> starfield = view->starfield();
    QPointer<QWidget> sidebar = view->sidebar();
    QPointer<QWidget> bar = view->topBar();
    QPointer<QWidget> page = view->page();
    QPointer<QWidget> modal = view->helpModal();
    const QRect barGeometry = geometryIn(view->topBar(), view.get());
    const QRect panelGeometry = geometryIn(view->pagePanel(), view.get());
    view->model().setShowingHelp(false);
    // The background between the page panel's bottom and the window's, the sidebar, the top bar,
    // the page's title.
    const std::vector<QPoint> samples = {{600, 560}, {116, 590}, {300, 20}};
    const QImage before = view->grab().toImage();
    const QColor titleBefore = view->page()->findChild<QLabel*>()->palette().color(QPalette::WindowText);

    change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    flushDeletes();
    EXPECT_EQ(view->model().themeRevision(), 1);
    for (const auto& [kept, now] : std::vector<std::pair<QPointer<QWidget>, QWidget*>>{
             {root, view->contentRoot()}, {starfield, view->starfield()}, {sidebar, view->sidebar()},
             {bar, view->topBar()}, {page, view->page()}}) {
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(now, kept.data());
    }
    EXPECT_EQ(geometryIn(view->topBar(), view.get()), barGeometry);
    EXPECT_EQ(geometryIn(view->pagePanel(), view.get()), panelGeometry);
    EXPECT_EQ(currentPalette(), DashboardThemePalette::palette(DashboardThemeStyle::noir));
    const QImage after = view->grab().toImage();
    for (const QPoint& sample : samples) {
        EXPECT_GT(testing::distance(after.pixelColor(sample), before.pixelColor(sample)), 20)
            << sample.x() << "," << sample.y();
    }
    const QColor titleAfter = view->page()->findChild<QLabel*>()->palette().color(QPalette::WindowText);
    EXPECT_EQ(titleAfter, currentPalette().textPrimary);
    EXPECT_NE(titleAfter, titleBefore);
    EXPECT_EQ(view->palette().color(QPalette::Window), windowPalette(currentPalette()).color(QPalette::Window));
    EXPECT_EQ(view->model().selection(), DashboardTab::hotkeys);
    EXPECT_TRUE(view->sidebar()->buttonFor(DashboardTab::hotkeys)->isSelected());
    EXPECT_EQ(view->topBar()->languageMenu()->palette().color(QPalette::Window),
              windowPalette(currentPalette()).color(QPalette::Window));

    view->model().setShowingHelp(true);
    modal = view->helpModal();
    view->model().select(DashboardTab::history);
    page = view->page();
    change([](AppSettings& settings) { settings.dashboardThemeStyle = "ember"; });
    EXPECT_FALSE(page.isNull());  // still there while the handler that changed the look runs
    flushDeletes();
    EXPECT_EQ(view->model().themeRevision(), 2);
    EXPECT_TRUE(view->model().showingHelp());
    EXPECT_EQ(view->helpModal(), modal.data());
    EXPECT_TRUE(view->helpModal()->isVisible());
    EXPECT_TRUE(page.isNull());
    ASSERT_NE(view->page(), nullptr);
    EXPECT_EQ(view->page()->findChild<QLabel*>()->palette().color(QPalette::WindowText), currentPalette().textPrimary);
    EXPECT_TRUE(view->page()->isVisible());
}

// A look and a language changed in one publish build everything again in both; a look alone still
// hands the publish's other changes to the bound controls.
TEST_F(DashboardViewTest, ALookChangedWithOtherSettingsInOnePublish) {
    auto view = open(DashboardTab::hotkeys);
    QPointer<QWidget> sidebar = view->sidebar();
    change([](AppSettings& settings) {
        settings.dashboardThemeStyle = "noir";
        settings.visionModelPreference = "quality";
    });
    EXPECT_EQ(view->sidebar(), sidebar.data());
    EXPECT_EQ(view->topBar()->modelPreferenceControl()->picker()->currentIndex(), 1);

    change([](AppSettings& settings) {
        settings.dashboardThemeStyle = "ember";
        settings.appLanguage = "zh";
    });
    flushDeletes();
    EXPECT_TRUE(sidebar.isNull());
    EXPECT_EQ(view->model().themeRevision(), 2);
    EXPECT_EQ(view->topBar()->demoButton()->toolTip(), "帮助");
    EXPECT_EQ(view->sidebar()->buttonFor(DashboardTab::hotkeys)->text().toStdString(),
              dashboardTabTitle(DashboardTab::hotkeys));
    EXPECT_EQ(currentPalette(), DashboardThemePalette::palette(DashboardThemeStyle::ember));
}

// Built to show its shell first, the window builds its page on the turn of the loop after its
// first frame, where a window built at once has it; a tab chosen before then is built at once and
// stays.
TEST_F(DashboardViewTest, APageAfterTheFirstFrameComesOnceTheShellIsDrawn) {
    const auto shellFirst = [this](DashboardTab tab) {
        auto view = std::make_unique<DashboardView>(context(), tab, namedPages(), nullptr,
                                                    DashboardView::PageTiming::afterFirstFrame);
        view->resize(920, 600);
        view->show();
        return view;
    };
    auto reference = open(DashboardTab::hotkeys);
    auto view = shellFirst(DashboardTab::hotkeys);
    EXPECT_TRUE(view->pageAwaitsFirstFrame());
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_EQ(view->pagePanel(), nullptr);
    EXPECT_EQ(geometryIn(view->topBar(), view.get()), geometryIn(reference->topBar(), reference.get()));
    (void)view->grab();  // the first frame
    EXPECT_EQ(view->page(), nullptr);
    QApplication::sendPostedEvents();
    EXPECT_FALSE(view->pageAwaitsFirstFrame());
    ASSERT_NE(view->page(), nullptr);
    EXPECT_EQ(view->page()->objectName(), "Hotkeys");
    EXPECT_EQ(geometryIn(view->pagePanel(), view.get()), geometryIn(reference->pagePanel(), reference.get()));
    EXPECT_TRUE(view->page()->isVisible());

    auto chosen = shellFirst(DashboardTab::hotkeys);
    chosen->model().select(DashboardTab::history);
    QPointer<QWidget> page = chosen->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "History");
    (void)chosen->grab();
    QApplication::sendPostedEvents();
    EXPECT_EQ(chosen->page(), page.data());
}

TEST_F(DashboardViewTest, OtherSettingsChangesUpdateInPlaceAndKeepTheFocusedField) {
    DashboardPageTable pages = namedPages();
    std::shared_ptr<StorageManager> shared = storage;
    pages[DashboardTab::profile] = [shared](DashboardTab, const DashboardContext&, std::optional<HotkeyTarget>) {
        auto* field = new QLineEdit;
        field->setObjectName("nameField");
        QObject::connect(field, &QLineEdit::textEdited, [shared](const QString& text) {
            shared->updateSettings([&](AppSettings& settings) { settings.userDisplayName = text.toStdString(); });
            shared->saveSettings();
        });
        return field;
    };
    change([](AppSettings& settings) { settings.userLoggedIn = true; });
    auto view = open(DashboardTab::profile, std::move(pages));
    QApplication::setActiveWindow(view.get());
    auto* field = qobject_cast<QLineEdit*>(view->page());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QPointer<QWidget> root = view->contentRoot();
    QPointer<QWidget> sidebar = view->sidebar();

    QTest::keyClicks(field, "Ada");
    flushDeletes();
    EXPECT_EQ(settings().userDisplayName, "Ada");
    EXPECT_EQ(view->page(), field);
    EXPECT_EQ(view->contentRoot(), root.data());
    EXPECT_EQ(view->sidebar(), sidebar.data());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(view->sidebar()->profileButton()->firstLine(), "Ada");  // the profile item follows at once

    change([](AppSettings& settings) { settings.visionModelPreference = "quality"; });
    EXPECT_EQ(view->topBar()->modelPreferenceControl()->picker()->currentIndex(), 1);
    EXPECT_EQ(view->model().themeRevision(), 0);
    EXPECT_TRUE(field->hasFocus());
}

// ---- Language menu ----------------------------------------------------------------------------

TEST_F(DashboardViewTest, LanguageMenuEntriesLabelAndChoices) {
    auto view = open();
    std::vector<std::string> entries;
    for (QAction* action : view->topBar()->languageMenu()->actions()) {
        EXPECT_FALSE(action->isCheckable());
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"System - " + systemLanguageDisplayName(), "-", "English", "简体中文",
                                                 "繁體中文", "日本語", "한국어", "Español"}));
    EXPECT_EQ(view->topBar()->languageButton()->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(view->topBar()->languageMenu()->palette().color(QPalette::Window),
              windowPalette(currentPalette()).color(QPalette::Window));  // the menu follows the look
    EXPECT_EQ(view->topBar()->languageButton()->toolTip(), "Switch language");

    change([](AppSettings& settings) { settings.appLanguage = "xx"; });
    EXPECT_EQ(view->topBar()->languageButton()->label(), "English");

    // Choosing Simplified Chinese while following the system.
    change([](AppSettings& settings) { settings.followSystemLanguage = true; });
    EXPECT_EQ(view->topBar()->languageButton()->label().toStdString(), systemLanguageDisplayName());
    view->topBar()->languageMenu()->actions()[3]->trigger();
    flushDeletes();
    EXPECT_FALSE(settings().followSystemLanguage);
    EXPECT_EQ(settings().appLanguage, "zh");
    EXPECT_TRUE(savedAs("appLanguage", "zh"));
    EXPECT_EQ(view->topBar()->languageButton()->label(), "简体中文");
    EXPECT_EQ(view->sidebar()->buttonFor(DashboardTab::history)->text(), "历史");
    EXPECT_EQ(view->sidebar()->buttonFor(DashboardTab::settings)->text(), "设置");
    EXPECT_EQ(view->topBar()->demoButton()->toolTip(), "帮助");
    EXPECT_EQ(view->topBar()->updateButton()->toolTip(), "Check for Updates");
    EXPECT_EQ(view->sidebar()->profileButton()->secondLine(),
              ProfileSidebarButton({"x", std::nullopt, false, false}).secondLine());

    // The system item follows the system again.
    view->topBar()->languageMenu()->actions()[0]->trigger();
    flushDeletes();
    EXPECT_TRUE(settings().followSystemLanguage);
    EXPECT_EQ(settings().appLanguage, "zh");
    EXPECT_EQ(view->topBar()->languageButton()->label().toStdString(), systemLanguageDisplayName());
}

// A language chosen by keyboard (Tab to the language button, Space, an item, Return) builds the
// window again; the focus is then on the new language button, with its ring, and Tab goes on from
// there rather than from the first sidebar item.
TEST_F(DashboardViewTest, ALanguageChosenByKeyboardLeavesTheFocusOnTheLanguageButton) {
    auto view = open();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QPointer<QWidget> old = view->topBar()->languageButton();
    old->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(hasKeyboardFocus(*old));
    bool chosen = false;
    QTimer::singleShot(0, view.get(), [&chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        menu->setActiveAction(menu->actions()[3]);  // 简体中文
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QTest::keyClick(old, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen && QApplication::activePopupWidget() == nullptr; }, 5000));
    flushDeletes();
    ASSERT_EQ(settings().appLanguage, "zh");
    EXPECT_TRUE(old.isNull()) << "the window was not built again";
    QWidget* language = view->topBar()->languageButton();
    EXPECT_EQ(view->focusWidget(), language);
    // The offscreen platform leaves no window active once the menu closed; a desktop's window
    // manager gives the activation back.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_EQ(QApplication::focusWidget(), language);
    EXPECT_TRUE(hasKeyboardFocus(*language)) << "the ring does not show";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->topBar()->demoButton());
}

// The window opens with the focus on the first control of the page it shows, with its ring. The
// sidebar is one Tab stop, the selected item at first: Up and Down move the focus among its items,
// which then is the stop that Tab comes back to.
TEST_F(DashboardViewTest, TheFocusOpensOnThePageAndTheSidebarIsOneTabStopWithArrowsInside) {
    DashboardPageTable pages = namedPages();
    pages[DashboardTab::settings] = [](DashboardTab shown, const DashboardContext& context,
                                       std::optional<HotkeyTarget>) {
        QWidget* page = placeholderPage(shown, context);
        auto* first = new QPushButton(QStringLiteral("First"), page);
        first->setObjectName(QStringLiteral("firstControl"));
        makeKeyboardButton(*first);
        return page;
    };
    auto view = open(DashboardTab::settings, std::move(pages));
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* first = view->findChild<QPushButton*>(QStringLiteral("firstControl"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), first) << "the focus is not on the page shown";
    EXPECT_TRUE(hasKeyboardFocus(*first)) << "the ring does not show";

    const std::vector<SidebarButton*>& items = view->sidebar()->tabButtons();
    SidebarButton* selected = view->sidebar()->buttonFor(DashboardTab::settings);
    ASSERT_NE(selected, nullptr);
    const auto stops = [&] {
        return std::count_if(items.begin(), items.end(),
                             [](SidebarButton* item) { return (item->focusPolicy() & Qt::TabFocus) != 0; });
    };
    EXPECT_EQ(stops(), 1);
    EXPECT_NE(selected->focusPolicy() & Qt::TabFocus, 0) << "the selected item is the stop";
    selected->setFocus(Qt::TabFocusReason);
    const auto at = std::find(items.begin(), items.end(), selected);
    ASSERT_NE(at, items.begin());
    QTest::keyClick(selected, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), *(at - 1));
    EXPECT_TRUE(hasKeyboardFocus(**(at - 1)));
    EXPECT_EQ(stops(), 1);
    EXPECT_NE((*(at - 1))->focusPolicy() & Qt::TabFocus, 0) << "the item reached is the stop";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), selected);
    // Tab leaves the sidebar at once (the profile item is the next stop, not another page item).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(std::find(items.begin(), items.end(), QApplication::focusWidget()), items.end());
}

// ---- Model preference -------------------------------------------------------------------------

TEST_F(DashboardViewTest, ModelPreferenceSegmentsStoreSaveAndReorderTheGateway) {
    change([](AppSettings& settings) { settings.visionModelPreference = "Quality"; });
    auto view = open();
    SegmentedControl* picker = view->topBar()->modelPreferenceControl()->picker();
    EXPECT_EQ(picker->currentIndex(), 0);  // an unrecognised spelling reads as Speed

    gateway.update([](GatewaySettings& settings) { settings.visionModels.clear(); });
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
    EXPECT_EQ(settings().visionModelPreference, "quality");
    EXPECT_EQ(gateway.settings()->visionModelPreference, VisionModelPreference::quality);
    EXPECT_FALSE(gateway.settings()->visionModels.empty());
    EXPECT_TRUE(savedAs("visionModelPreference", "quality"));
    EXPECT_EQ(picker->currentIndex(), 1);

    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center().toPoint());
    EXPECT_EQ(settings().visionModelPreference, "speed");
    EXPECT_TRUE(savedAs("visionModelPreference", "speed"));
}

// ---- Round buttons ----------------------------------------------------------------------------

TEST_F(DashboardViewTest, DemoAndUpdateButtonsReachTheShellOnceEach) {
    auto view = open();
    QTest::mouseClick(view->topBar()->demoButton(), Qt::LeftButton);
    EXPECT_EQ(actions.demos, 1);
    EXPECT_EQ(actions.updateChecks, 0);
    QTest::mouseClick(view->topBar()->updateButton(), Qt::LeftButton);
    EXPECT_EQ(actions.demos, 1);
    EXPECT_EQ(actions.updateChecks, 1);
    EXPECT_EQ(view->topBar()->demoButton()->toolTip(), "Help");
    EXPECT_EQ(view->topBar()->updateButton()->toolTip(), "Check for Updates");
}

// ---- Help modal -------------------------------------------------------------------------------

TEST_F(DashboardViewTest, HelpModalClosesOnTheBackdropAndCloseButtonButNotOnThePanel) {
    auto view = open();
    EXPECT_EQ(view->helpModal(), nullptr);
    view->model().setShowingHelp(true);
    HelpModalView* modal = view->helpModal();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->geometry(), view->rect());
    EXPECT_EQ(modal->panel()->size(), QSize(480, 440));
    EXPECT_LE((modal->panel()->geometry().center() - view->rect().center()).manhattanLength(), 1);

    for (const QPoint spot : {QPoint(10, 10), QPoint(240, 420), QPoint(470, 430)}) {
        QTest::mouseClick(modal->panel(), Qt::LeftButton, {}, spot);
        EXPECT_TRUE(view->model().showingHelp()) << spot.x() << "," << spot.y();
    }
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(view->model().showingHelp());
    EXPECT_EQ(view->helpModal(), nullptr);

    view->model().setShowingHelp(true);
    QTest::mouseClick(view->helpModal()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(view->model().showingHelp());
}

TEST_F(DashboardViewTest, HelpModalTextsFollowTheTwoLanguageRule) {
    struct Case {
        std::string code;
        QString title;
        QString agentBulletPart;
    };
    const std::vector<Case> cases = {
        {"en", "How to Use Corvanta", "Immersive, Vodiro, "},
        {"ja", "How to Use Corvanta", "Immersive, シャドウ, "},
        {"zh", "如何使用 Corvanta", "沉浸模式、剪影、"},
        {"zh-Hant", "如何使用 Corvanta", "沉浸模式、剪影、"},
    };
    auto view = open();
    view->model().setShowingHelp(true);
    for (const Case& c : cases) {
        change([&](AppSettings& settings) { settings.appLanguage = c.code; });
        flushDeletes();
        ASSERT_NE(view->helpModal(), nullptr) << c.code;
        QStringList texts;
        for (QLabel* label : view->helpModal()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(c.title)) << c.code;
        EXPECT_EQ(texts.filter(c.agentBulletPart).size(), 1) << c.code;
    }
}

// ---- Window behaviour -------------------------------------------------------------------------

TEST_F(DashboardViewTest, BackgroundDriftPausesWhileHiddenOrMinimised) {
    auto view = open();
    EXPECT_TRUE(view->starfield()->isFrameTimerActive());
    view->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(view->starfield()->isFrameTimerActive());
    view->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(view->starfield()->isFrameTimerActive());
    view->hide();
    EXPECT_FALSE(view->starfield()->isFrameTimerActive());
}

// The background's drift frames repaint only the margin around the page's glass panel: nothing in
// the sidebar, the top bar or the page is painted again for them.
TEST_F(DashboardViewTest, BackgroundDriftRepaintsNothingOnTheGlass) {
    auto view = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    struct Counter : QObject {
        std::map<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } counter;
    std::vector<QWidget*> onGlass = {view->sidebar(), view->topBar()};
    for (QWidget* area : {static_cast<QWidget*>(view->sidebar()), static_cast<QWidget*>(view->topBar()), view->page()}) {
        ASSERT_NE(area, nullptr);
        for (QWidget* inner : area->findChildren<QWidget*>()) onGlass.push_back(inner);
    }
    for (QWidget* widget : onGlass) widget->installEventFilter(&counter);
    view->starfield()->installEventFilter(&counter);

    for (int frame = 0; frame < 3; ++frame) {
        view->starfield()->advanceFrame();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints[view->starfield()], 3);
    for (QWidget* widget : onGlass) {
        EXPECT_EQ(counter.paints[widget], 0) << widget->metaObject()->className() << " was painted for the drift";
    }
    const QRegion frame = view->starfield()->frameRegion();
    const QPoint origin = view->starfield()->mapTo(view.get(), QPoint(0, 0));
    EXPECT_FALSE(frame.intersects(geometryIn(view->sidebar(), view.get()).translated(-origin)));
    EXPECT_FALSE(frame.intersects(geometryIn(view->topBar(), view.get()).translated(-origin)));
    EXPECT_TRUE(frame.contains(geometryIn(view->pageArea(), view.get()).translated(-origin).topLeft() + QPoint(4, 4)));
}

// ---- Screenshots ------------------------------------------------------------------------------

TEST_F(DashboardViewTest, Screenshots) {
    auto view = open(DashboardTab::settings, defaultDashboardPages());
    for (const SidebarEntry& entry : sidebarEntries()) {
        view->model().select(entry.tab);
        saveScreenshot(*view, "dashboard-tab-" + std::string(entry.symbol));
    }
    view->model().select(DashboardTab::profile);
    saveScreenshot(*view, "dashboard-tab-profile");
    view->model().select(DashboardTab::settings);
    for (const char* look : {"mist", "lumen", "graphite", "ocean", "ember", "noir"}) {
        change([&](AppSettings& settings) { settings.dashboardThemeStyle = look; });
        flushDeletes();
        saveScreenshot(*view, std::string("dashboard-look-") + look);
    }
    view->model().setShowingHelp(true);
    saveScreenshot(*view, "dashboard-help-en");
    change([](AppSettings& settings) { settings.appLanguage = "zh"; });
    flushDeletes();
    saveScreenshot(*view, "dashboard-help-zh");
    view->model().setShowingHelp(false);
    view->resize(640, 480);
    saveScreenshot(*view, "dashboard-narrow");
    EXPECT_EQ(view->sidebar()->width(), 232);
}

}  // namespace
}  // namespace corvanta
