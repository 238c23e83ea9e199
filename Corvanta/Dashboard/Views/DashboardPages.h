#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "Dashboard/DashboardContext.h"
#include "Dashboard/DashboardModel.h"
#include "Input/HotkeyTarget.h"

namespace corvanta {

// Builds the page of one tab; the dashboard owns what it returns and deletes it when the tab
// changes.
using DashboardPageBuilder =
    std::function<QWidget*(DashboardTab, const DashboardContext&, std::optional<HotkeyTarget> highlightedHotkey)>;
using DashboardPageTable = std::map<DashboardTab, DashboardPageBuilder>;

// A page that has not been built yet: the tab's title and a line saying so.
QWidget* placeholderPage(DashboardTab tab, const DashboardContext& context);
// The page of every tab but desktopPet, which shows nothing.
DashboardPageTable defaultDashboardPages();

}  // namespace corvanta
