#include "Dashboard/Views/DashboardPages.h"

#include <QBoxLayout>

#include <memory>

#include "Account/ProfilePageModel.h"
#include "Account/Views/ProfileSettingsView.h"
#include "Foundation/QtText.h"
#include "History/Views/HistoryView.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitPainting.h"
#include "Settings/Views/HotkeyPages.h"
#include "Settings/Views/InputSettingsPages.h"
#include "Settings/Views/NotchShadowPages.h"
#include "Settings/Views/ProviderSettingsPage.h"
#include "Settings/Views/SettingsPage.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "TextSelection/ToolManagerModel.h"
#include "TextSelection/Views/TextSelectionSettingsView.h"

namespace corvanta {

QWidget* placeholderPage(DashboardTab tab, const DashboardContext& context) {
    const bool english = context.storage == nullptr || isEnglishInterface(context.storage->settings());
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(colouredLabel(qt(dashboardTabTitle(tab)), dashboardTitleFont(), &DashboardThemePalette::textPrimary, page));
    column->addWidget(colouredLabel(english ? QStringLiteral("This page is not available yet.")
                                            : QStringLiteral("此页面暂未开放。"),
                                    dashboardBodyFont(), &DashboardThemePalette::textSecondary, page));
    column->addStretch(1);
    return page;
}

DashboardPageTable defaultDashboardPages() {
    DashboardPageTable pages;
    for (DashboardTab tab : kAllDashboardTabs) {
        if (tab == DashboardTab::desktopPet) continue;
        pages[tab] = [](DashboardTab shown, const DashboardContext& context, std::optional<HotkeyTarget>) {
            return placeholderPage(shown, context);
        };
    }
    // The profile page keeps its state for the dashboard's life (tab changes and rebuilds build a
    // new widget over the same model).
    pages[DashboardTab::profile] = [model = std::shared_ptr<ProfilePageModel>()](
                                       DashboardTab shown, const DashboardContext& context,
                                       std::optional<HotkeyTarget>) mutable -> QWidget* {
        if (context.loop == nullptr || context.storage == nullptr) return placeholderPage(shown, context);
        if (!model) model = ProfilePageModel::create({*context.loop, context.storage, context.account});
        return new ProfileSettingsView(model, context);
    };
    pages[DashboardTab::history] = [](DashboardTab shown, const DashboardContext& context,
                                      std::optional<HotkeyTarget>) -> QWidget* {
        if (!context.history || !context.historyConversations) return placeholderPage(shown, context);
        return new HistoryView(context);
    };
    // The input and voice pages need the hotkey listener, the loop and the keyboard; the provider
    // page the gateway and the loop. Without them (a shell under test) the placeholder stays.
    const auto inputPage = [](InputSettingsPage::Kind kind) {
        return [kind](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.hotkeys == nullptr || context.loop == nullptr || !context.keyboardState) {
                return placeholderPage(shown, context);
            }
            return new InputSettingsPage(kind, context, highlighted);
        };
    };
    pages[DashboardTab::textInput] = inputPage(InputSettingsPage::Kind::textInput);
    pages[DashboardTab::voiceInput] = inputPage(InputSettingsPage::Kind::voiceInput);
    pages[DashboardTab::voiceDictation] = inputPage(InputSettingsPage::Kind::voiceDictation);
    pages[DashboardTab::providers] = [](DashboardTab shown, const DashboardContext& context,
                                        std::optional<HotkeyTarget>) -> QWidget* {
        if (context.gateway == nullptr || context.loop == nullptr) return placeholderPage(shown, context);
        return new ProviderSettingsPage(context);
    };
    // The settings pages need the main loop (and the hotkey pages the listener and the keyboard);
    // a context without them shows the placeholder.
    const auto settingsPage = [](auto make) {
        return [make](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.loop == nullptr || context.storage == nullptr) return placeholderPage(shown, context);
            return make(context, highlighted);
        };
    };
    const auto hotkeyPage = [](auto make) {
        return [make](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.loop == nullptr || context.storage == nullptr || context.hotkeys == nullptr ||
                !context.keyboardState) {
                return placeholderPage(shown, context);
            }
            return make(context, highlighted);
        };
    };
    pages[DashboardTab::settings] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new SettingsPageView(context); });
    pages[DashboardTab::hotkeys] = hotkeyPage([](const DashboardContext& context, std::optional<HotkeyTarget> target) {
        return new HotkeysPageView(context, target);
    });
    pages[DashboardTab::immersive] = hotkeyPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget> target) {
            return new ImmersivePageView(context, target);
        });
    pages[DashboardTab::notchIsland] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new NotchIslandPageView(context); });
    pages[DashboardTab::textSelection] = hotkeyPage([](const DashboardContext& context,
                                                       std::optional<HotkeyTarget> target) {
        return new TextSelectionSettingsView(context, target, static_cast<int>(TextSelectionToolManagerModel::kMaxTools));
    });
    pages[DashboardTab::shadow] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new ShadowPageView(context); });
    return pages;
}

}  // namespace corvanta
